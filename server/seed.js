// scripts/backend seed N: N demo players along the mission road, each with a social id, a name,
// a mission number and a portrait at the static host's social/<fbid>/picture, and a public-read
// "Score" row with numeric columns for the leaderboards. Running it again updates the same players.
'use strict';
const fs = require('fs');
const path = require('path');
const { png } = require('./tools/png');

const n = Number(process.argv[2]);
const dir = process.env.MZO_BACKEND_DIR;
// The server scripts/backend names (MZO_SEED_URL); its keys must be this folder's.
const base = process.env.MZO_SEED_URL || `http://127.0.0.1:${process.env.MZO_PARSE_PORT || 1337}/parse`;
const keys = JSON.parse(fs.readFileSync(path.join(dir, 'keys.json'), 'utf8'));
const appId = JSON.parse(fs.readFileSync(process.env.MZO_PLUGINS_JSON, 'utf8')).parse.pid;
const names = ['Ada', 'Bram', 'Cleo', 'Dario', 'Esme', 'Finn', 'Greta', 'Hugo', 'Iris', 'Jonas', 'Kira', 'Lev'];

async function rest(method, url, body, master) {
  const headers = { 'X-Parse-Application-Id': appId, 'Content-Type': 'application/json' };
  if (master) headers['X-Parse-Master-Key'] = keys.masterKey;
  const res = await fetch(base + url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${url}: ${res.status} ${text}`);
  return JSON.parse(text);
}

async function main() {
  for (let i = 0; i < n; i++) {
    const fbid = String(700000 + i);
    const user = await rest('POST', '/users', { authData: { anonymous: { id: `mzo-seed-${i}` } } });
    const ltid = (i * 7) % 63;
    const lcname = `${names[i % names.length]} ${i + 1}`;
    await rest('PUT', `/users/${user.objectId}`, {
      fbid, lcname, ltid, fblinked: 1, blocked: 0, lcavatar: `avatars/avata${i % 20}.png`, fbname: lcname,
    }, true);
    const where = encodeURIComponent(JSON.stringify({ userid: user.objectId }));
    const found = await rest('GET', `/classes/Score?where=${where}&limit=1`, undefined, true);
    const score = { userid: user.objectId, lcname, chips: 20000 + 15000 * i, ltid, ACL: { '*': { read: true } } };
    if (found.results.length) await rest('PUT', `/classes/Score/${found.results[0].objectId}`, score, true);
    else await rest('POST', '/classes/Score', score, true);
    const picture = path.join(dir, 'static', 'social', fbid, 'picture');
    fs.mkdirSync(path.dirname(picture), { recursive: true });
    fs.writeFileSync(picture, png(100, [40 + ((i * 53) % 160), 40 + ((i * 97) % 160), 40 + ((i * 31) % 160)]));
  }
  console.log(`seeded ${n} players`);
}

main().catch((e) => {
  console.error('seed:', e.message);
  process.exit(1);
});
