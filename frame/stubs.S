// exportStub: what the export table names. Each stub only jumps through its slot of
// exportSlotTable, so the implementation sees the caller's arguments and return address
// untouched and returns (with stdcall cleanup) straight to the caller.
#ifdef _WIN32
// The absolute slot address in the jump is fixed by the loader's base relocations.
#define EXPORT_STUB(name, slot)         \
        .globl _##name;                 \
        .p2align 4;                     \
_##name:                                \
        jmp *_exportSlotTable + 4 * slot

        .text
#else
// Position-independent form: ECX (scratch, never an argument under stdcall) takes the GOT
// address from a return-balanced thunk; the stack is as the caller left it at the jump.
#define EXPORT_STUB(name, slot)                                 \
        .globl name;                                            \
        .type name, @function;                                  \
        .p2align 4;                                             \
name:                                                           \
        call tovStubPcThunk;                                    \
        addl $_GLOBAL_OFFSET_TABLE_, %ecx;                      \
        jmp *exportSlotTable@GOTOFF + 4 * slot(%ecx);           \
        .size name, . - name

        .text
        .p2align 4
        .type tovStubPcThunk, @function
tovStubPcThunk:
        movl (%esp), %ecx
        ret
        .size tovStubPcThunk, . - tovStubPcThunk
#endif

EXPORT_STUB(toveGetLibVersion, 0)
EXPORT_STUB(tovsCRC16_1u, 1)
EXPORT_STUB(tovsCRC16_8u, 2)
EXPORT_STUB(tovsCRC24a_1u, 3)
EXPORT_STUB(tovsCRC24a_8u, 4)
EXPORT_STUB(tovsCRC24b_1u, 5)
EXPORT_STUB(tovsCRC24b_8u, 6)
EXPORT_STUB(tovsCRC24c_1u, 7)
EXPORT_STUB(tovsCRC24c_8u, 8)
EXPORT_STUB(tovsCRC_8u, 9)
EXPORT_STUB(tovsGenCRCOptPoly_8u, 10)
EXPORT_STUB(tovsMimoMMSE_1X2_16sc, 11)
EXPORT_STUB(tovsMimoMMSE_1X4_16sc, 12)
EXPORT_STUB(tovsMimoMMSE_2X2_16sc, 13)
EXPORT_STUB(tovsMimoMMSE_2X4_16sc, 14)

#ifndef _WIN32
        .section .note.GNU-stack, "", @progbits
#endif
