// A small solid-colour PNG with a lighter disc: portraits and pictures for the local host.
'use strict';
const zlib = require('zlib');

const table = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

function png(size, rgb) {
  const rows = [];
  const r = size / 2;
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) {
      const inside = (x - r) ** 2 + (y - r * 0.8) ** 2 < (r * 0.45) ** 2 || ((x - r) ** 2 + (y - size) ** 2 < (r * 0.8) ** 2);
      const k = inside ? 1.6 : 1;
      row[1 + x * 4] = Math.min(255, rgb[0] * k);
      row[2 + x * 4] = Math.min(255, rgb[1] * k);
      row[3 + x * 4] = Math.min(255, rgb[2] * k);
      row[4 + x * 4] = 255;
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

module.exports = { png };
if (require.main === module) {
  const [out, size, r, g, b] = process.argv.slice(2);
  require('fs').writeFileSync(out, png(Number(size || 100), [Number(r || 90), Number(g || 60), Number(b || 140)]));
}
