// What a client may write: the shape of each column, who owns a row. Used by the cloud code's
// beforeSave triggers; the server's start fills in the columns an earlier database holds.
'use strict';
const Parse = require('parse/node').Parse;
const schema = require('./schema');

const MAX_INT64 = 9223372036854775807n;
const TEXT_MAX = 256;
const LONG_TEXT_MAX = 1024;

// Columns of an earlier server's database beyond the definitions: dropped from client writes.
let extras = {};
function setExtraColumns(byClass) {
  extras = byClass || {};
}

function refuse(message) {
  throw new Parse.Error(Parse.Error.INVALID_VALUE, message);
}

function isDecimal(v) {
  return typeof v === 'string' && /^[0-9]{1,19}$/.test(v) && BigInt(v) <= MAX_INT64;
}

// A mission record in the compact form the mission engine writes:
// {"account":N,"extra":"…","key":"tN","type":N}.
function isMissionRecord(v) {
  if (v === '') return true;
  if (typeof v !== 'string' || v.length > LONG_TEXT_MAX) return false;
  let r;
  try {
    r = JSON.parse(v);
  } catch (e) {
    return false;
  }
  if (!r || typeof r !== 'object' || Array.isArray(r)) return false;
  const names = Object.keys(r).sort();
  if (names.join(',') !== 'account,extra,key,type') return false;
  return Number.isSafeInteger(r.account) && Number.isSafeInteger(r.type) && typeof r.extra === 'string' &&
    r.extra.length <= TEXT_MAX && typeof r.key === 'string' && /^t[0-9]{1,9}$/.test(r.key);
}

const checks = {
  chips: [isDecimal, 'decimal text of 0 … 2^63−1'],
  gems: [isDecimal, 'decimal text of 0 … 2^63−1'],
  exp: [isDecimal, 'decimal text of 0 … 2^63−1'],
  rev: [isDecimal, 'decimal text of 0 … 2^63−1'],
  last_task: [isMissionRecord, 'a mission record ("account", "extra", "key", "type")'],
  fbid: [(v) => typeof v === 'string' && /^[0-9]{0,32}$/.test(v), '"" or at most 32 digits'],
  record: [(v) => typeof v === 'string' && v.length <= LONG_TEXT_MAX, `text of at most ${LONG_TEXT_MAX} characters`],
  signature: [(v) => typeof v === 'string' && v.length <= LONG_TEXT_MAX, `text of at most ${LONG_TEXT_MAX} characters`],
};

// Every written column of a client's save: known, and of its shape. Columns an earlier database
// holds beyond the definitions are dropped from the write (their stored values stay).
function checkColumns(request, className) {
  const object = request.object;
  const fields = schema.fieldsOf(className);
  const dropped = extras[className] || [];
  for (const name of object.dirtyKeys()) {
    if (name === 'ACL' || name === 'authData' || name === 'username' || name === 'password') continue;
    if (!(name in fields)) {
      if (dropped.includes(name)) {
        object.revert(name);
        continue;
      }
      throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, `"${name}" is no column of ${className}`);
    }
    const value = object.get(name);
    if (value === undefined || value === null) continue;
    const type = fields[name].type;
    if (type === 'Number') {
      if (!Number.isSafeInteger(value)) refuse(`"${name}" must be an integer`);
      continue;
    }
    if (typeof value !== 'string') refuse(`"${name}" must be text`);
    const check = checks[name];
    if (check) {
      if (!check[0](value)) refuse(`"${name}" must be ${check[1]}`);
    } else if (value.length > TEXT_MAX) {
      refuse(`"${name}" must be text of at most ${TEXT_MAX} characters`);
    }
  }
}

// A row of a player's own: made and changed by that player's session only, its "userid" that
// player for good, readable and writable by that player alone.
function ownerBound(request) {
  const user = request.user;
  if (!user) throw new Parse.Error(Parse.Error.SESSION_MISSING, 'a signed-in player is needed');
  const object = request.object;
  if (request.original) {
    if (request.original.get('userid') !== user.id) {
      throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, 'the row belongs to another player');
    }
    if (object.dirty('userid') && object.get('userid') !== user.id) {
      throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, '"userid" cannot change');
    }
  } else if (object.get('userid') !== user.id) {
    throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, '"userid" must be the signed-in player');
  }
  const acl = new Parse.ACL();
  acl.setReadAccess(user.id, true);
  acl.setWriteAccess(user.id, true);
  object.setACL(acl);
}

module.exports = { setExtraColumns, checkColumns, ownerBound, isDecimal, isMissionRecord };
