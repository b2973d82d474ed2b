// The game's backend on loopback: Parse Server at http://127.0.0.1:$MZO_PARSE_PORT/parse and
// the static file host for static/ (and the generated folder of `scripts/backend seed`) at
// http://127.0.0.1:$MZO_STATIC_PORT/. Started and stopped by scripts/backend.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const express = require('express');
const { ParseServer } = require('parse-server');
const sandboxAuth = require('./sandbox_auth');
const schema = require('./schema');
const rules = require('./rules');

function required(name) {
  const v = process.env[name];
  if (!v) {
    console.error(`mzo-server: ${name} is not set (start it with scripts/backend start)`);
    process.exit(2);
  }
  return v;
}

const host = '127.0.0.1';
// Where the servers listen: loopback, unless a deployment behind a balancer names its address.
const listenHost = process.env.MZO_LISTEN_HOST || host;
const parsePort = Number(process.env.MZO_PARSE_PORT || 1337);
const staticPort = Number(process.env.MZO_STATIC_PORT || 8337);
const backendDir = required('MZO_BACKEND_DIR');
const keys = JSON.parse(fs.readFileSync(path.join(backendDir, 'keys.json'), 'utf8'));
const plugins = JSON.parse(fs.readFileSync(required('MZO_PLUGINS_JSON'), 'utf8'));
const appId = plugins && plugins.parse && plugins.parse.pid;
if (typeof appId !== 'string' || !appId) {
  console.error('mzo-server: plugins.json has no "parse" → "pid"');
  process.exit(2);
}

const staticRoots = [path.join(__dirname, 'static'), path.join(backendDir, 'static')];
const shippedStaticBase = 'http://127.0.0.1:8337/';
// The address players reach this host at (behind a balancer: MZO_STATIC_PUBLIC_URL).
const ownStaticBase = process.env.MZO_STATIC_PUBLIC_URL || `http://${host}:${staticPort}/`;
const types = { '.json': 'application/json', '.png': 'image/png', '.jpg': 'image/jpeg', '.man': 'application/json',
  '.zip': 'application/zip', '.mp3': 'audio/mpeg', '.plist': 'application/xml', '.txt': 'text/plain' };

// Plain files only: no listing, no dot files, nothing outside the roots.
function serveStatic(req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405).end();
    return;
  }
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch (e) {
    res.writeHead(400).end();
    return;
  }
  const parts = rel.split('/').filter((p) => p.length);
  if (parts.length === 0 || parts.some((p) => p.startsWith('.') || p.includes('\\') || p.includes('\0'))) {
    res.writeHead(404).end();
    return;
  }
  for (const root of staticRoots) {
    const file = path.join(root, ...parts);
    if (!file.startsWith(root + path.sep)) continue;
    let st;
    try {
      st = fs.statSync(file);
    } catch (e) {
      continue;
    }
    if (!st.isFile()) continue;
    // "social/<fbid>/picture" has no extension and is a picture.
    const type = types[path.extname(file)] || (path.basename(file) === 'picture' ? 'image/png' : 'application/octet-stream');
    if (root === staticRoots[0] && st.size < 1 << 20 && (type === 'application/json' || type === 'application/octet-stream')) {
      // The shipped configuration, promotion and manifests name the default static address:
      // served with this host's own, so a game sent here fetches nothing elsewhere.
      const body = Buffer.from(fs.readFileSync(file, 'utf8').split(shippedStaticBase).join(ownStaticBase));
      res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-cache' });
      res.end(req.method === 'HEAD' ? undefined : body);
      return;
    }
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': st.size, 'Cache-Control': 'no-cache' });
    if (req.method === 'HEAD') res.end();
    else fs.createReadStream(file).pipe(res);
    return;
  }
  res.writeHead(404).end();
}

// What the database holds before Parse Server touches it: the stored class schemas ([] on a
// fresh database).
async function storedClasses(databaseURI) {
  const pgp = require('pg-promise')();
  const db = pgp(databaseURI);
  try {
    const exists = await db.oneOrNone(`SELECT to_regclass('"_SCHEMA"') AS t`);
    if (!exists || !exists.t) return [];
    const rows = await db.any('SELECT "className", "schema" FROM "_SCHEMA"');
    return rows.map((r) => ({ className: r.className, fields: (r.schema && r.schema.fields) || {} }));
  } finally {
    pgp.end();
  }
}

// Before the one-row rule, a player could hold several GameData rows: the one updated last
// stays, the others move whole to GameDataDuplicate (master-only) in one transaction, then the
// unique index is made.
async function oneRowPerPlayer(adapter, storedGameData) {
  const sql = adapter._client;
  const losers = await sql.any(`SELECT g."objectId", w."objectId" AS "keep" FROM "GameData" g
    JOIN LATERAL (SELECT h."objectId" FROM "GameData" h WHERE h."userid" = g."userid"
                  ORDER BY h."updatedAt" DESC NULLS LAST, h."objectId" DESC LIMIT 1) w ON true
    WHERE g."userid" IS NOT NULL AND w."objectId" <> g."objectId"`);
  if (losers.length) {
    const fields = (storedGameData && storedGameData.fields) || {};
    // Columns of an earlier server beyond the definitions come along too.
    const have = schema.fieldsOf('GameDataDuplicate');
    for (const [name, field] of Object.entries(fields)) {
      if (!(name in have) && !name.startsWith('_') && !['objectId', 'createdAt', 'updatedAt', 'ACL'].includes(name)) {
        await adapter.addFieldIfNotExists('GameDataDuplicate', name, field);
      }
    }
    const columns = await sql.map(`SELECT column_name FROM information_schema.columns
      WHERE table_name = 'GameData' AND column_name IN (SELECT column_name FROM information_schema.columns
      WHERE table_name = 'GameDataDuplicate') AND column_name NOT IN ('_rperm', '_wperm')`, [], (r) => r.column_name);
    const list = columns.map((c) => `"${c.replace(/"/g, '""')}"`).join(', ');
    await sql.tx(async (t) => {
      for (const { objectId, keep } of losers) {
        await t.none(`INSERT INTO "GameDataDuplicate" (${list}, "duplicateOf", "_rperm", "_wperm")
          SELECT ${list}, $2, '{}', '{}' FROM "GameData" WHERE "objectId" = $1`, [objectId, keep]);
        await t.none('DELETE FROM "GameData" WHERE "objectId" = $1', [objectId]);
      }
    });
    console.log(`mzo-server: moved ${losers.length} duplicate GameData rows to GameDataDuplicate`);
  }
  await adapter.ensureUniqueness('GameData', null, ['userid']);
}

// Rows an earlier server let anyone plant or read: each becomes its player's alone (a row
// with no player, the master's).
async function ownersOnly(adapter) {
  for (const className of ['GameData', 'purchase']) {
    const n = await adapter._client.result(`UPDATE "${className}"
      SET "_rperm" = CASE WHEN "userid" IS NULL THEN '{}' ELSE ARRAY["userid"] END,
          "_wperm" = CASE WHEN "userid" IS NULL THEN '{}' ELSE ARRAY["userid"] END
      WHERE "_rperm" IS DISTINCT FROM (CASE WHEN "userid" IS NULL THEN '{}' ELSE ARRAY["userid"] END)
         OR "_wperm" IS DISTINCT FROM (CASE WHEN "userid" IS NULL THEN '{}' ELSE ARRAY["userid"] END)`, [],
    (r) => r.rowCount);
    if (n) console.log(`mzo-server: ${n} ${className} rows made their player's alone`);
  }
}

// Login replies carry the provider data the client sent; the social token stays with the client.
function withoutSocialTokens(req, res, next) {
  const json = res.json.bind(res);
  res.json = (body) => {
    if (body && typeof body === 'object' && body.authData && typeof body.authData === 'object') {
      for (const [provider, data] of Object.entries(body.authData)) {
        if (provider !== 'anonymous' && data && typeof data === 'object') body.authData[provider] = { id: data.id };
      }
    }
    return json(body);
  };
  next();
}

// Off by default (loopback tests sign in thousands of players); a deployed server sets
// MZO_RATE_LIMIT to the sign-ins allowed per client address and minute.
function rateLimit() {
  const n = Number(process.env.MZO_RATE_LIMIT || 0);
  if (!Number.isInteger(n) || n <= 0) return [];
  return [
    { requestPath: '/users', requestMethods: ['POST'], requestTimeWindow: 60000, requestCount: n },
    { requestPath: '/login', requestTimeWindow: 60000, requestCount: n },
  ];
}

async function main() {
  const logsFolder = path.join(backendDir, 'logs');
  fs.mkdirSync(logsFolder, { recursive: true });
  const databaseURI = required('MZO_DATABASE_URI');
  const stored = await storedClasses(databaseURI);
  const conflicts = schema.typeConflicts(stored);
  if (conflicts.length) {
    console.error(`mzo-server: the database does not fit the schema (${conflicts.join('; ')}); not started`);
    process.exit(3);
  }
  const trustProxy = process.env.MZO_TRUST_PROXY ? process.env.MZO_TRUST_PROXY.split(',') : [];
  let migrated = false;
  const schemaOption = schema.schemaOption(stored.map((c) => c.className).filter((n) => !n.startsWith('_')));
  schemaOption.afterMigration = () => {
    migrated = true;
  };
  const api = new ParseServer({
    appId,
    masterKey: keys.masterKey,
    maintenanceKey: keys.maintenanceKey,
    databaseURI,
    serverURL: `http://${host}:${parsePort}/parse`,
    cloud: path.join(__dirname, 'cloud', 'main.js'),
    logsFolder,
    allowClientClassCreation: false,
    schema: schemaOption,
    maxUploadSize: '1mb',
    protectedFieldsOwnerExempt: true,
    maxLimit: 1000,
    rateLimit: rateLimit(),
    // Behind a balancer the client's address is the forwarded one (MZO_TRUST_PROXY: its address).
    trustProxy,
    // The desktop host's sandbox account; see sandbox_auth.js.
    auth: { facebook: { module: sandboxAuth.adapter(sandboxAuth.sandboxSecret(backendDir)) } },
    // Trigger logs dump the saved object, and a user's carries its authData (the social token):
    // written only when someone asks for verbose logs.
    logLevels: { triggerBeforeSuccess: 'verbose', triggerBeforeError: 'verbose', triggerAfter: 'verbose' },
    masterKeyIps: ['127.0.0.1', '::1'],
    maintenanceKeyIps: ['127.0.0.1', '::1'],
  });
  await api.start();
  if (!migrated) {
    console.error('mzo-server: the schema was not applied (see the logs); not started');
    process.exit(3);
  }
  rules.setExtraColumns(schema.extraColumns(stored));
  const adapter = (api.config.database || api.config.databaseController).adapter;
  await sandboxAuth.forgetStoredTokens(adapter);
  await ownersOnly(adapter);
  await oneRowPerPlayer(adapter, stored.find((c) => c.className === 'GameData'));
  await adapter.ensureUniqueness('purchase', null, ['orderId']);
  const app = express();
  app.disable('x-powered-by');
  const parseApp = api.app;
  if (trustProxy.length) {
    // Parse Server sets this on a server of its own only; ours is the one that listens.
    app.set('trust proxy', trustProxy);
    parseApp.set('trust proxy', trustProxy);
  }
  app.use('/parse', withoutSocialTokens, parseApp);
  await new Promise((resolve, reject) => {
    const s = app.listen(parsePort, listenHost, resolve);
    s.on('error', reject);
  });
  await new Promise((resolve, reject) => {
    const s = http.createServer(serveStatic);
    s.on('error', reject);
    s.listen(staticPort, listenHost, resolve);
  });
  console.log(`mzo-server: Parse Server on http://${host}:${parsePort}/parse, static host on http://${host}:${staticPort}/`);
}

main().catch((e) => {
  console.error('mzo-server: failed to start:', e && e.stack ? e.stack : e);
  process.exit(1);
});
