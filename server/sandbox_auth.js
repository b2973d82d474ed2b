// The desktop host's sandbox account signs in through the provider the game names
// ("facebook"), checked here against a secret of this machine: no request leaves loopback.
// Only this local server loads it; a phone build talks to a server with the real provider.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const Parse = require('parse/node').Parse;

// The desktop host's sandbox social id.
const SANDBOX_ID = '100000';

function writePrivate(file, text) {
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${text}\n`, { mode: 0o600 });
  fs.chmodSync(tmp, 0o600);
  fs.renameSync(tmp, file);
}

function readHex(file) {
  try {
    const t = fs.readFileSync(file, 'utf8').trim();
    return /^[0-9a-f]{32,}$/.test(t) ? t : '';
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
    return '';
  }
}

// The token of one social id: its HMAC under the server's secret.
function tokenFor(secret, id) {
  return crypto.createHmac('sha256', secret).update(String(id)).digest('hex');
}

// The secret lives in <backend dir>/social_secret (mode 0600), made on first start (a folder of
// an earlier server hands over its one token as the secret); only this server reads it. The
// sandbox id's token goes to <backend dir>/social_token, which the desktop host reads (or
// MZO_SANDBOX_FBTOKEN). Neither is ever logged.
function sandboxSecret(backendDir) {
  const secretFile = path.join(backendDir, 'social_secret');
  const tokenFile = path.join(backendDir, 'social_token');
  let secret = readHex(secretFile);
  if (!secret) {
    secret = readHex(tokenFile) || crypto.randomBytes(32).toString('hex');
    writePrivate(secretFile, secret);
  }
  const token = tokenFor(secret, SANDBOX_ID);
  if (readHex(tokenFile) !== token) writePrivate(tokenFile, token);
  return secret;
}

function sameSecret(given, expected) {
  if (typeof given !== 'string') return false;
  const a = crypto.createHash('sha256').update(given).digest();
  const b = crypto.createHash('sha256').update(expected).digest();
  return crypto.timingSafeEqual(a, b);
}

function adapter(secret) {
  const refuse = () => {
    throw new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, 'Facebook auth is invalid for this user.');
  };
  return {
    validateOptions() {},
    validateAppId() {},
    validateAuthData(authData) {
      const ok = authData && typeof authData.id === 'string' && /^[0-9]{1,32}$/.test(authData.id) &&
        sameSecret(authData.access_token, tokenFor(secret, authData.id));
      if (!ok) refuse();
      // Only the id is kept: the token opens the account and is never stored.
      return { save: { id: authData.id } };
    },
  };
}

// Rows an earlier server wrote keep the token the player signed in with: dropped at start.
async function forgetStoredTokens(databaseAdapter) {
  await databaseAdapter._client.none(`UPDATE "_User"
    SET "authData" = jsonb_set("authData", '{facebook}', jsonb_build_object('id', "authData"->'facebook'->'id'))
    WHERE "authData"->'facebook' IS NOT NULL AND jsonb_typeof("authData"->'facebook') = 'object'
      AND ("authData"->'facebook') - 'id' <> '{}'::jsonb`);
}

module.exports = { sandboxSecret, adapter, tokenFor, forgetStoredTokens, SANDBOX_ID };
