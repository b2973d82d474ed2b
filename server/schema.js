// The classes this server keeps, their columns and who may do what with them: applied at start,
// before the first client request, through Parse Server's defined schema. Clients add no class and
// no column; every column the game writes is listed here with its type.
'use strict';

const text = { type: 'String' };
const number = { type: 'Number' };

// Class-level permissions: no entry is an open door in Parse Server, so every operation is named.
const masterOnly = Object.freeze({
  find: {}, count: {}, get: {}, create: {}, update: {}, delete: {}, addField: {}, protectedFields: {},
});
const signedIn = { requiresAuthentication: true };
const playerOwned = {
  find: signedIn, count: signedIn, get: signedIn, create: signedIn, update: signedIn, delete: {}, addField: {},
  protectedFields: {},
};

// The columns every row the client creates carries (the backend client adds them).
const rowOwner = { tablename: text, userid: text, username: text, lcname: text, lcavatar: text };

const gameDataFields = {
  ...rowOwner,
  chips: text, gems: text, exp: text, rev: text, last_task: text, device: text,
  dailyBonusTime1: text, dailyBonusTime2: text, dailyBonusDay: text, sbt: text,
};

const definitions = [
  {
    className: '_User',
    fields: {
      tablename: text, userid: text, lcname: text, lcavatar: text, fbid: text, fbname: text, fbemail: text,
      platform: number, fblinked: number, blocked: number, ltid: number,
    },
    // Sign-up is open; a player reads and writes its own row through its session and the row's
    // ACL; no list of players but through cloud code ("test"), and another player's row shows
    // none of its columns (the owner sees its own: protectedFieldsOwnerExempt).
    classLevelPermissions: {
      find: {}, count: {}, get: signedIn, create: { '*': true }, update: signedIn, delete: {}, addField: {},
      protectedFields: {
        '*': ['username', 'email', 'authData', 'tablename', 'userid', 'lcname', 'lcavatar', 'fbid', 'fbname', 'fbemail',
          'platform', 'fblinked', 'blocked', 'ltid'],
      },
    },
  },
  { className: 'GameData', fields: gameDataFields, classLevelPermissions: playerOwned },
  // A player's other GameData rows, set aside at start when the one-row rule came in.
  { className: 'GameDataDuplicate', fields: { ...gameDataFields, duplicateOf: text }, classLevelPermissions: masterOnly },
  {
    className: 'purchase',
    fields: { ...rowOwner, sku: text, platform: number, orderId: text, record: text, signature: text },
    // A logged purchase is never changed.
    classLevelPermissions: { ...playerOwned, update: {} },
  },
  {
    className: 'Score',
    fields: { userid: text, lcname: text, chips: number, ltid: number },
    classLevelPermissions: {
      find: { '*': true }, count: { '*': true }, get: { '*': true }, create: {}, update: {}, delete: {}, addField: {},
      protectedFields: {},
    },
  },
  { className: '_Role', classLevelPermissions: masterOnly },
  { className: '_Installation', classLevelPermissions: masterOnly },
];

// The Parse Server "schema" option for these definitions plus every other class the database
// already holds (made master-only; its rows and columns stay).
function schemaOption(otherClasses) {
  const defs = definitions.map((d) => ({ ...d }));
  for (const className of otherClasses) {
    if (!defs.some((d) => d.className === className)) defs.push({ className, classLevelPermissions: masterOnly });
  }
  return {
    definitions: defs,
    strict: true,
    deleteExtraFields: false,
    recreateModifiedFields: false,
    keepUnknownIndexes: true,
    lockSchemas: true,
  };
}

// Default columns of every class and of the system classes: never redefined here.
const builtIn = new Set(['objectId', 'createdAt', 'updatedAt', 'ACL', 'username', 'password', 'email',
  'emailVerified', 'authData', 'name', 'users', 'roles', 'installationId', 'deviceToken', 'deviceType',
  'channels', 'badge', 'pushType', 'timeZone', 'localeIdentifier', 'parseVersion', 'appIdentifier', 'appName',
  'appVersion', 'GCMSenderId']);

// One line per column whose stored type differs from its definition.
function typeConflicts(storedClasses) {
  const out = [];
  for (const def of definitions) {
    const stored = storedClasses.find((c) => c.className === def.className);
    if (!stored || !def.fields) continue;
    for (const [name, field] of Object.entries(def.fields)) {
      const have = stored.fields && stored.fields[name];
      if (have && have.type !== field.type) out.push(`${def.className}.${name} is ${have.type}, not ${field.type}`);
    }
  }
  return out;
}

// Columns a database of an earlier server holds beyond the definitions: kept, never written by
// a client again.
function extraColumns(storedClasses) {
  const out = {};
  for (const def of definitions) {
    const stored = storedClasses.find((c) => c.className === def.className);
    if (!stored || !def.fields) continue;
    out[def.className] = Object.keys(stored.fields || {}).filter((n) => !builtIn.has(n) && !(n in def.fields));
  }
  return out;
}

function fieldsOf(className) {
  const def = definitions.find((d) => d.className === className);
  return def && def.fields ? def.fields : {};
}

module.exports = { definitions, schemaOption, typeConflicts, extraColumns, fieldsOf, masterOnly };
