// The desktop host's sandbox account signs in through the provider the game names
// ("facebook"), checked here against a secret of this machine: no request leaves loopback.
// Only this local server loads it; a phone build talks to a server with the real provider.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const Parse = require('parse/node').Parse;

// The token lives in <backend dir>/social_token (mode 0600), made on first start; the desktop
// host reads the same file (or MZO_SANDBOX_FBTOKEN). It is never logged.
function sandboxToken(backendDir) {
  const file = path.join(backendDir, 'social_token');
  try {
    const t = fs.readFileSync(file, 'utf8').trim();
    if (/^[0-9a-f]{32,}$/.test(t)) return t;
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
  }
  const t = crypto.randomBytes(24).toString('hex');
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${t}\n`, { mode: 0o600 });
  fs.renameSync(tmp, file);
  return t;
}

function sameSecret(given, expected) {
  if (typeof given !== 'string') return false;
  const a = crypto.createHash('sha256').update(given).digest();
  const b = crypto.createHash('sha256').update(expected).digest();
  return crypto.timingSafeEqual(a, b);
}

function adapter(token) {
  const refuse = () => {
    throw new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, 'Facebook auth is invalid for this user.');
  };
  return {
    validateOptions() {},
    validateAppId() {},
    validateAuthData(authData) {
      const ok = authData && typeof authData.id === 'string' && /^[0-9]{1,32}$/.test(authData.id) &&
        sameSecret(authData.access_token, token);
      if (!ok) refuse();
    },
  };
}

module.exports = { sandboxToken, adapter };
