#!/usr/bin/env python3
"""Checks from the disassembly that no code path leaves the upper ymm halves dirty.

A path is dirty from any instruction that names a ymm register until a vzeroupper (or
vzeroall). It is a fault when a dirty path reaches a return, a jump to another function's
entry (a tail call), a jump that cannot be followed, or a call into code that may run legacy
SSE (an import, or a function of the same file that has a legacy SSE instruction). Every
function of the file is checked, not only the exports, so that a build whose compiler does not
insert vzeroupper itself shows the fault in the function that owns it.

usage: check_upper_state.py [--objdump TOOL] [--expect-faults NAME,NAME,...] FILE...
Without --expect-faults the check passes when no file has a fault. With it, the check passes
when the faulty functions are exactly the names given (for the check's own fixture).
"""

import argparse
import re
import subprocess
import sys

INSN = re.compile(r"^\s*([0-9a-f]+):\s+(.*)$")
FUNC = re.compile(r"^([0-9a-f]+) <(.+)>:$")
TARGET = re.compile(r"^([0-9a-f]+) <(.+)>$")
XMM = re.compile(r"%xmm\d")
# The sanitizers' report handlers run only once a fault has been found, to report it.
REPORTERS = re.compile(r"<_*(asan|ubsan|sanitizer)_")
# ... and these do not return.
NO_RETURN = re.compile(r"<_*(asan_report_|ubsan_handle_\w*_abort|stack_chk_fail)")


def disassemble(objdump, path):
    out = subprocess.run([objdump, "-d", "-w", "--no-show-raw-insn", path], check=True,
                         capture_output=True, text=True).stdout
    insns = []  # (address, owner, mnemonic, operands)
    starts = {}  # entry address -> function name
    owner = None
    for line in out.splitlines():
        m = FUNC.match(line)
        if m:
            owner = m.group(2)
            starts[int(m.group(1), 16)] = owner
            continue
        m = INSN.match(line)
        if not m or owner is None:
            continue
        text = m.group(2).split("#")[0].strip()
        if not text or text.startswith("(bad)"):
            continue
        parts = text.split(None, 1)
        mnemonic = parts[0]
        if mnemonic in ("data16", "rep", "repz", "repnz", "lock", "notrack", "bnd", "cs", "ds") and len(parts) > 1:
            parts = parts[1].split(None, 1)
            mnemonic = parts[0]
        insns.append((int(m.group(1), 16), owner, mnemonic, parts[1] if len(parts) > 1 else ""))
    return insns, starts


def legacy_sse_owners(insns):
    return {owner for _, owner, mnem, ops in insns if not mnem.startswith("v") and XMM.search(ops)}


def faults_in(insns, starts):
    index = {addr: i for i, (addr, *_rest) in enumerate(insns)}
    legacy = legacy_sse_owners(insns)
    dirty = [False] * len(insns)
    came = {}  # instruction -> the dirty one it was reached from, for the report
    work = [i for i, (_, _, mnem, ops) in enumerate(insns) if "%ymm" in ops and not mnem.startswith("vzero")]
    for i in work:
        dirty[i] = True
    faults = {}

    def fault(i, why):
        addr, owner, mnem, ops = insns[i]
        # Where the dirty path began: the 256-bit instruction it started from.
        start, steps = i, 0
        while start in came and steps < 100000:
            start, steps = came[start], steps + 1
        faults.setdefault(owner, []).append(f"{addr:x}: {mnem} {ops} ({why}; dirty since {insns[start][0]:x})")

    def flow(i, j):
        # A call to a function that does not return can be a function's last instruction.
        if j >= len(insns) or (insns[j][0] in starts and insns[j][1] != insns[i][1]):
            return
        if not dirty[j] and not insns[j][2].startswith("vzero"):
            dirty[j] = True
            came[j] = i
            work.append(j)

    while work:
        i = work.pop()
        addr, owner, mnem, ops = insns[i]
        if mnem.startswith("vzero"):
            continue
        if mnem.startswith("ret") or mnem.startswith("iret"):
            fault(i, "returns with the upper halves dirty")
            continue
        if mnem in ("ud2", "hlt", "int3"):
            continue
        target = TARGET.match(ops)
        if mnem.startswith("call"):
            callee = starts.get(int(target.group(1), 16)) if target else None
            if NO_RETURN.search(ops):
                continue
            if REPORTERS.search(ops):
                pass
            elif callee is None or callee in legacy or "@plt" in ops:
                fault(i, "calls code that may run legacy SSE with the upper halves dirty")
            flow(i, i + 1)
            continue
        if mnem.startswith("j"):
            if not target:
                fault(i, "indirect jump with the upper halves dirty")
                continue
            to = int(target.group(1), 16)
            if to in starts and starts[to] != owner:
                fault(i, "tail call with the upper halves dirty")
            elif to in index:
                flow(i, index[to])
            else:
                fault(i, "jumps out of the file's code with the upper halves dirty")
            if mnem != "jmp":
                flow(i, i + 1)
            continue
        flow(i, i + 1)
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--expect-faults")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    found = set()
    ok = True
    for path in args.files:
        insns, starts = disassemble(args.objdump, path)
        ymm = sum(1 for *_x, ops in insns if "%ymm" in ops)
        clears = sum(1 for _, _, mnem, _ops in insns if mnem.startswith("vzero"))
        faults = faults_in(insns, starts)
        print(f"{path}: {ymm} ymm instructions, {clears} vzeroupper, {len(faults)} functions at fault")
        for owner, where in sorted(faults.items()):
            found.add(owner)
            if args.expect_faults is None:
                ok = False
                print(f"  FAULT {owner}")
                for w in where[:5]:
                    print(f"    {w}")
    if args.expect_faults is not None:
        want = {n for n in args.expect_faults.split(",") if n}
        # Names as the tool prints them: C++ mangled, with the target's leading underscore.
        got = {re.sub(r"^_", "", n).split("@")[0] for n in found}
        if got != want:
            ok = False
            print(f"FAILED expected faults in {sorted(want)}, found {sorted(got)}")
    print("passed" if ok else "failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
