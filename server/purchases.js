// Purchases the server knows: the sandbox store's signing (the desktop host's stand-in for the
// phone's store, on this local server only) and the check of every logged order.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const Parse = require('parse/node').Parse;

// The store's public half: MZO_PURCHASE_PUBLIC_KEY (base64 DER, as the build setting), else the
// sandbox test pair's.
function publicKey() {
  const text = (process.env.MZO_PURCHASE_PUBLIC_KEY ||
    fs.readFileSync(path.join(__dirname, 'sandbox_purchase_key.pub'), 'utf8')).trim();
  return crypto.createPublicKey({ key: Buffer.from(text, 'base64'), format: 'der', type: 'spki' });
}

// The sandbox store's private half: <backend dir>/purchase_key.pem (0600, copied there by
// scripts/backend start). Null when there is none: the server then signs nothing.
function signingKey(backendDir) {
  const file = path.join(backendDir, 'purchase_key.pem');
  try {
    return crypto.createPrivateKey(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

let counter = 0;

// A completed sandbox purchase: the server mints the order id and the time; the caller names
// only the product.
function sandboxOrder(key, sku) {
  const now = Math.floor(Date.now() / 1000);
  counter += 1;
  const orderId = `SBX.${now}.${counter}.${crypto.randomBytes(8).toString('hex')}`;
  const record = JSON.stringify({ orderId, productId: sku, purchaseTime: now });
  const signature = crypto.sign('sha256', Buffer.from(record), key).toString('base64');
  return { sku, orderId, record, signature };
}

function refuse(message) {
  throw new Parse.Error(Parse.Error.INVALID_VALUE, message);
}

// A logged order carries the store's signed record of it; the unique index on "orderId" keeps
// each order to one row, whichever player logs it.
function checkOrder(object, key) {
  const orderId = object.get('orderId');
  if (orderId === undefined || orderId === null) return;
  if (typeof orderId !== 'string' || !/^[A-Za-z0-9._:-]{1,128}$/.test(orderId)) refuse('"orderId" is malformed');
  const record = object.get('record');
  const signature = object.get('signature');
  if (typeof record !== 'string' || typeof signature !== 'string') refuse('an order needs its "record" and "signature"');
  let ok = false;
  try {
    ok = crypto.verify('sha256', Buffer.from(record), key, Buffer.from(signature, 'base64'));
  } catch (e) {
    ok = false;
  }
  if (!ok) refuse('the order\'s record is not signed by the store');
  let r;
  try {
    r = JSON.parse(record);
  } catch (e) {
    r = null;
  }
  if (!r || r.orderId !== orderId || r.productId !== object.get('sku')) {
    refuse('the order\'s record names another order or product');
  }
}

module.exports = { publicKey, signingKey, sandboxOrder, checkOrder };
