// exportStub: what the export table names. Each stub only jumps through its slot of
// exportSlotTable, so the implementation sees the caller's arguments and return address
// untouched and returns (with stdcall cleanup) straight to the caller. One stub per line of
// frame/export_list.h, in ordinal order; the export with ordinal k jumps through slot k - 1.
#include "frame/export_list.h"

#ifdef _WIN32
// The absolute slot address in the jump is fixed by the loader's base relocations.
#define EXPORT_STUB(ordinal, name, entry, argBytes)      \
        .globl _##name;                                 \
        .p2align 4;                                     \
_##name:                                                \
        jmp *_exportSlotTable + 4 * ordinal - 4;

        .text
#else
// Position-independent form: ECX (scratch, never an argument under stdcall) takes the GOT
// address from a return-balanced thunk; the stack is as the caller left it at the jump.
#define EXPORT_STUB(ordinal, name, entry, argBytes)             \
        .globl name;                                            \
        .type name, @function;                                  \
        .p2align 4;                                             \
name:                                                           \
        call tovStubPcThunk;                                    \
        addl $_GLOBAL_OFFSET_TABLE_, %ecx;                      \
        jmp *exportSlotTable@GOTOFF + 4 * ordinal - 4(%ecx);    \
        .size name, . - name;

        .text
        .p2align 4
        .type tovStubPcThunk, @function
tovStubPcThunk:
        movl (%esp), %ecx
        ret
        .size tovStubPcThunk, . - tovStubPcThunk
#endif

TOV_EXPORT_LIST(EXPORT_STUB)

#ifndef _WIN32
        .section .note.GNU-stack, "", @progbits
#endif
