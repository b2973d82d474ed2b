// Simulated players against a Parse Server: each signs in as a guest, reads (or makes) its
// GameData row, then saves it every second for the run's length, as the game does. Prints one
// JSON line: saves per second, p50/p99 latency of the saves, errors, and how many final rows
// differ from their player's last acknowledged save.
//   node load.js --url http://127.0.0.1:1337/parse --players 500 --seconds 60 [--label one]
'use strict';
const fs = require('fs');
const path = require('path');

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const url = arg('url', process.env.MZO_BACKEND_URL || 'http://127.0.0.1:1337/parse').replace(/\/$/, '');
const players = Number(arg('players', 500));
const seconds = Number(arg('seconds', 60));
const label = arg('label', '');
const appId = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'assets', 'plugins.json'), 'utf8')).parse.pid;
if (!Number.isInteger(players) || players < 1 || players > 5000 || !(seconds > 0 && seconds <= 600)) {
  console.error('load: --players 1 … 5000 and --seconds up to 600');
  process.exit(2);
}

const REQUEST_MS = 10000;
let errors = 0;
const errorKinds = {};
const saveLatencies = [];
let firstSave = 0;
let lastSave = 0;

async function rest(method, route, body, session) {
  const headers = { 'X-Parse-Application-Id': appId, 'Content-Type': 'application/json' };
  if (session) headers['X-Parse-Session-Token'] = session;
  const res = await fetch(url + route, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(REQUEST_MS),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${route.split('?')[0].replace(/\/[A-Za-z0-9]{10}$/, '/:id')}: ${res.status}`);
  return JSON.parse(text);
}

function failed(e) {
  errors += 1;
  const kind = e && e.name === 'TimeoutError' ? 'time-out' : String(e && e.message).slice(0, 80);
  errorKinds[kind] = (errorKinds[kind] || 0) + 1;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function player(i, runId, end) {
  const p = { session: '', id: '', row: '', last: null };
  try {
    const user = await rest('POST', '/users', { authData: { anonymous: { id: `bench-${runId}-${i}` } }, lcname: `Bench ${i}` });
    p.session = user.sessionToken;
    p.id = user.objectId;
    const where = encodeURIComponent(JSON.stringify({ userid: p.id }));
    const found = await rest('GET', `/classes/GameData?where=${where}&limit=1`, undefined, p.session);
    if (found.results.length) p.row = found.results[0].objectId;
    else {
      const made = await rest('POST', '/classes/GameData', { userid: p.id, chips: '20000', gems: '10' }, p.session);
      p.row = made.objectId;
    }
  } catch (e) {
    failed(e);
    return p;
  }
  let chips = 20000;
  let next = Date.now();
  while (Date.now() < end) {
    chips += 1 + (i % 7);
    const value = String(chips);
    const t0 = performance.now();
    try {
      await rest('PUT', `/classes/GameData/${p.row}`, { userid: p.id, chips: value, gems: '10', tablename: 'GameData' }, p.session);
      const t1 = performance.now();
      saveLatencies.push(t1 - t0);
      if (!firstSave) firstSave = t1;
      lastSave = t1;
      p.last = value;
    } catch (e) {
      failed(e);
    }
    next += 1000;
    await sleep(Math.max(0, next - Date.now()));
  }
  return p;
}

function percentile(sorted, q) {
  if (!sorted.length) return null;
  return Math.round(sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] * 10) / 10;
}

async function main() {
  const runId = `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
  const start = Date.now();
  // Sign-ins spread over the first five seconds, as players arrive.
  const end = start + 5000 + seconds * 1000;
  const all = await Promise.all(Array.from({ length: players }, (_, i) => sleep((i * 5000) / players).then(() => player(i, runId, end))));
  const ran = (Date.now() - start) / 1000;
  let differ = 0;
  let checked = 0;
  for (const p of all) {
    if (!p.row || p.last === null) continue;
    try {
      const row = await rest('GET', `/classes/GameData/${p.row}`, undefined, p.session);
      checked += 1;
      if (row.chips !== p.last) differ += 1;
    } catch (e) {
      failed(e);
    }
  }
  saveLatencies.sort((a, b) => a - b);
  console.log(JSON.stringify({
    label, url, players, seconds, ran: Math.round(ran),
    saves: saveLatencies.length,
    savesPerSecond: lastSave > firstSave ? Math.round(saveLatencies.length / ((lastSave - firstSave) / 1000)) : 0,
    p50ms: percentile(saveLatencies, 0.5), p99ms: percentile(saveLatencies, 0.99), errors, errorKinds,
    rowsChecked: checked, rowsDiffering: differ,
  }));
}

main().catch((e) => {
  console.error('load:', e.message);
  process.exit(1);
});
