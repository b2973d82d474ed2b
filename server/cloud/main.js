// Cloud code the game calls.
'use strict';
const rules = require('../rules');
const purchases = require('../purchases');

const storeKey = purchases.publicKey();
const sandboxKey = process.env.MZO_BACKEND_DIR ? purchases.signingKey(process.env.MZO_BACKEND_DIR) : null;

const MAX_ROADERS = 200;

// "test": other players along the mission road, for the lobby map. At most ltid + 1 players that
// have a social id, nearest the end of the road first, and only the members the map shows.
Parse.Cloud.define('test', async (request) => {
  const params = request.params || {};
  const ltid = Number(params.ltid);
  if (!Number.isInteger(ltid) || ltid < 0) {
    throw new Parse.Error(Parse.Error.INVALID_VALUE, '"ltid" must be an integer of at least 0');
  }
  const query = new Parse.Query(Parse.User);
  query.exists('fbid');
  query.notEqualTo('fbid', '');
  query.lessThanOrEqualTo('ltid', ltid);
  if (request.user) query.notEqualTo('objectId', request.user.id);
  query.descending('ltid');
  query.limit(Math.min(ltid + 1, MAX_ROADERS));
  query.select('fbid', 'lcname', 'ltid');
  const users = await query.find({ useMasterKey: true });
  return users.map((u) => ({
    userid: u.id,
    fbid: String(u.get('fbid')),
    lcname: String(u.get('lcname') || ''),
    ltid: Number(u.get('ltid') || 0),
  }));
});

// Only the game team (master key) locks or unlocks an account. The game's user save always sends
// "blocked"; its unchanged value passes.
Parse.Cloud.beforeSave(Parse.User, (request) => {
  if (request.master) return;
  const object = request.object;
  rules.checkColumns(request, '_User');
  // A player shows on the map under its own social id only. The guest sign-up sends the
  // stored "fbid", so a foreign one is dropped rather than refused.
  if (object.dirty('fbid')) {
    const own = socialIdOf(object) || (request.original && socialIdOf(request.original)) || '';
    const fbid = object.get('fbid');
    if (fbid !== '' && fbid !== own) {
      if (request.original) object.revert('fbid');
      else object.set('fbid', own);
    }
  }
  if (!object.dirty('blocked')) return;
  const before = request.original ? Number(request.original.get('blocked') || 0) : 0;
  const after = Number(object.get('blocked') || 0);
  if (before !== after) {
    throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, '"blocked" is changed by the game team only');
  }
});

function socialIdOf(user) {
  const auth = user.get('authData');
  const id = auth && auth.facebook && auth.facebook.id;
  return typeof id === 'string' ? id : '';
}

// A player's game data and purchase log: its own rows, of the shapes the game writes.
for (const className of ['GameData', 'purchase']) {
  Parse.Cloud.beforeSave(className, (request) => {
    if (request.master) return;
    rules.ownerBound(request);
    rules.checkColumns(request, className);
    if (className === 'purchase') purchases.checkOrder(request.object, storeKey);
  });
}

// The desktop host's sandbox store: a signed record of a completed purchase of {"sku"}.
// Defined only where the backend folder holds the sandbox signing key.
if (sandboxKey) {
  Parse.Cloud.define('sandboxPurchase', (request) => {
    const sku = request.params && request.params.sku;
    if (typeof sku !== 'string' || !/^[A-Za-z0-9._]{1,100}$/.test(sku)) {
      throw new Parse.Error(Parse.Error.INVALID_VALUE, '"sku" must name a product');
    }
    return purchases.sandboxOrder(sandboxKey, sku);
  });
}
