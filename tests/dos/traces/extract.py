#!/usr/bin/env python3
"""Lines for the clock count's checks from the real 8086's bus traces
(SingleStepTests/8086, one .json.gz file a form), one a test without a
prefix:
  FORM BYTES IP QUEUED TARGET TAKEN AX BX CX DX SI DI BP SP CLOCKS
FORM the file's name and the instruction's name, as 8A_mov; BYTES in hex;
QUEUED the bytes in the queue before it; TAKEN 1 where it emptied the
queue, TARGET where it went on; CLOCKS its real time.
  extract.py FOLDER [PER_FORM [FORM ...]]
PER_FORM (0: all) takes that many of each form, as evenly as possible
from the tests at even and at odd addresses, for a jump taken and not,
and for each memory operand of a ModR/M form, of which it takes at least
one each; FORMs (file names without .json.gz) take those forms alone."""
import gzip, json, os, sys

folder = sys.argv[1]
per_form = int(sys.argv[2]) if len(sys.argv) > 2 else 0
only = set(sys.argv[3:])
prefixes = {0x26, 0x2E, 0x36, 0x3E, 0xF2, 0xF3}
for name in sorted(os.listdir(folder)):
    if not name.endswith('.json.gz') or (only and name[:-8] not in only):
        continue
    groups = {}
    for test in json.load(gzip.open(os.path.join(folder, name))):
        code = test['bytes']
        if code[0] in prefixes:
            continue
        r = test['initial']['regs']
        taken = int(any(c[9] == 'E' for c in test['cycles']))
        target = test['final']['regs'].get('ip', r['ip'])
        op = code[0]
        has_modrm = (op < 0x40 and op & 7 < 4) or 0x80 <= op <= 0x8F or op in (0xC6, 0xC7, 0xF6, 0xF7, 0xFE, 0xFF) \
            or 0xD0 <= op <= 0xD3
        modrm = code[1] & 0xC7 if has_modrm and code[1] < 0xC0 else 0
        line = ' '.join(str(x) for x in (
            name[:-8] + '_' + test['name'].split()[0], bytes(code).hex(), r['ip'], len(test['initial']['queue']),
            target, taken, r['ax'], r['bx'], r['cx'], r['dx'], r['si'], r['di'], r['bp'], r['sp'],
            len(test['cycles'])))
        groups.setdefault((r['ip'] & 1, taken, modrm), []).append(line)
    keys = sorted(groups)
    if per_form:
        picked, i = [], 0
        wanted = max(per_form, len(keys))
        while len(picked) < wanted and any(groups[k] for k in keys):
            k = keys[i % len(keys)]
            if groups[k]:
                picked.append(groups[k].pop(0))
            i += 1
    else:
        picked = [line for k in keys for line in groups[k]]
    print('\n'.join(picked))
