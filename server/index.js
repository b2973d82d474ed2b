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

function required(name) {
  const v = process.env[name];
  if (!v) {
    console.error(`mzo-server: ${name} is not set (start it with scripts/backend start)`);
    process.exit(2);
  }
  return v;
}

const host = '127.0.0.1';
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
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': st.size, 'Cache-Control': 'no-cache' });
    if (req.method === 'HEAD') res.end();
    else fs.createReadStream(file).pipe(res);
    return;
  }
  res.writeHead(404).end();
}

async function main() {
  const logsFolder = path.join(backendDir, 'logs');
  fs.mkdirSync(logsFolder, { recursive: true });
  const api = new ParseServer({
    appId,
    masterKey: keys.masterKey,
    maintenanceKey: keys.maintenanceKey,
    databaseURI: required('MZO_DATABASE_URI'),
    serverURL: `http://${host}:${parsePort}/parse`,
    cloud: path.join(__dirname, 'cloud', 'main.js'),
    logsFolder,
    allowClientClassCreation: true,
    // The desktop host's sandbox account; see sandbox_auth.js.
    auth: { facebook: { module: sandboxAuth.adapter(sandboxAuth.sandboxToken(backendDir)) } },
    // Trigger logs dump the saved object, and a user's carries its authData (the social token):
    // written only when someone asks for verbose logs.
    logLevels: { triggerBeforeSuccess: 'verbose', triggerBeforeError: 'verbose', triggerAfter: 'verbose' },
    masterKeyIps: ['127.0.0.1', '::1'],
    maintenanceKeyIps: ['127.0.0.1', '::1'],
  });
  await api.start();
  const app = express();
  app.disable('x-powered-by');
  app.use('/parse', api.app);
  await new Promise((resolve, reject) => {
    const s = app.listen(parsePort, host, resolve);
    s.on('error', reject);
  });
  await new Promise((resolve, reject) => {
    const s = http.createServer(serveStatic);
    s.on('error', reject);
    s.listen(staticPort, host, resolve);
  });
  console.log(`mzo-server: Parse Server on http://${host}:${parsePort}/parse, static host on http://${host}:${staticPort}/`);
}

main().catch((e) => {
  console.error('mzo-server: failed to start:', e && e.stack ? e.stack : e);
  process.exit(1);
});
