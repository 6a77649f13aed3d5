#!/usr/bin/env node
// Checks the client's hand-written protocol messages against the
// descriptors of the pinned @livekit/protocol package: every message, field
// and enum value must exist there with the same number and type.
//
//   node proto_check.js FILE.proto...
'use strict';

const fs = require('node:fs');
const proto = require('@livekit/protocol');

const SCALARS = {
  1: 'double', 2: 'float', 3: 'int64', 4: 'uint64', 5: 'int32', 6: 'fixed64', 7: 'fixed32', 8: 'bool',
  9: 'string', 12: 'bytes', 13: 'uint32', 15: 'sfixed32', 16: 'sfixed64', 17: 'sint32', 18: 'sint64',
};

// Messages and enums of a .proto file: { kind, name ("Outer_Inner"), entries: [{ name, number, type, repeated }] }.
function parse(text) {
  const found = [];
  const stack = [];
  for (const raw of text.split('\n')) {
    const line = raw.replace(/\/\/.*$/, '').trim();
    let match;
    if ((match = line.match(/^(message|enum)\s+(\w+)\s*\{$/))) {
      const parent = stack.filter((s) => s.kind === 'message').pop();
      const block = { kind: match[1], name: parent ? `${parent.name}_${match[2]}` : match[2], entries: [] };
      found.push(block);
      stack.push(block);
    } else if (line.startsWith('oneof ')) {
      stack.push({ kind: 'oneof' });
    } else if (line === '}') {
      stack.pop();
    } else if ((match = line.match(/^(repeated\s+)?(map<\s*\w+\s*,\s*\w+\s*>|[\w.]+)\s+(\w+)\s*=\s*(\d+);$/))) {
      const owner = stack.filter((s) => s.kind === 'message').slice(-1)[0];
      owner.entries.push({ repeated: !!match[1], type: match[2].replace(/\s/g, ''), name: match[3], number: Number(match[4]) });
    } else if ((match = line.match(/^(\w+)\s*=\s*(\d+);$/))) {
      stack[stack.length - 1].entries.push({ name: match[1], number: Number(match[2]) });
    }
  }
  return found;
}

function typeName(field) {
  if (field.kind === 'scalar') return SCALARS[field.T];
  if (field.kind === 'map') {
    const value = field.V.kind === 'scalar' ? SCALARS[field.V.T] : field.V.T.typeName.replace(/^livekit\./, '');
    return `map<${SCALARS[field.K]},${value}>`;
  }
  return field.T.typeName.replace(/^livekit\./, '');
}

function check(block) {
  const problems = [];
  const theirs = proto[block.name];
  if (!theirs) return [`${block.kind} ${block.name}: not in @livekit/protocol`];
  for (const entry of block.entries) {
    if (block.kind === 'enum') {
      if (theirs[entry.name] !== entry.number) problems.push(`${block.name}.${entry.name} = ${entry.number}: theirs ${theirs[entry.name]}`);
      continue;
    }
    const field = theirs.fields.find(entry.number);
    const where = `${block.name}.${entry.name} = ${entry.number}`;
    if (!field) {
      problems.push(`${where}: no such field number`);
      continue;
    }
    // Nested names are written "Outer.Inner" in a .proto and "Outer_Inner" here.
    const mine = entry.type.replace(/\./g, '_');
    const their = typeName(field).replace(/\./g, '_');
    if (field.name !== entry.name) problems.push(`${where}: theirs is named ${field.name}`);
    if (mine !== their && !their.endsWith(`_${mine}`)) problems.push(`${where}: type ${entry.type}, theirs ${typeName(field)}`);
    if (!!field.repeated !== entry.repeated && field.kind !== 'map') problems.push(`${where}: repeated differs`);
  }
  return problems;
}

const problems = [];
let checked = 0;
for (const file of process.argv.slice(2)) {
  for (const block of parse(fs.readFileSync(file, 'utf8'))) {
    problems.push(...check(block));
    checked += block.entries.length;
  }
}
if (checked === 0) problems.push('nothing to check');
for (const problem of problems) console.error(problem);
console.log(`${checked} fields and values checked, ${problems.length} problems`);
process.exit(problems.length === 0 ? 0 : 1);
