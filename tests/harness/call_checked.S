// callCheckedRaw(ctx): ctx points to the RawContext of call_checked.cpp (offsets below).
// EBX carries ctx across the call, so a callee that loses EBX is caught through the copy in
// a copy in lastCtx (one thread at a time); ESI, EDI and EBP carry values derived from it.
// Between the arguments and the caller's frame lie 64 + misalign bytes of canary words, which a
// callee writing above its arguments would change.
#ifdef _WIN32
#define SYM(x) _##x
#else
#define SYM(x) x
#endif
#define FN 0
#define ARGS 4
#define NARGS 8
#define MISALIGN 12
#define RESULT 16
#define ESPDELTA 20
#define CLOBBERED 24
#define SAVEDESP 28
#define FPUIN 32
#define FPUOUT 34
#define MXCSRIN 36
#define MXCSROUT 40
#define ESPBEFORE 44
#define FLAGS 48
#define MXCSRWANT 52
#define FPUWANT 56
#define MXCSRORIG 60
#define FPUORIG 64
#define EFLAGSOUT 68
#define FPUTAG 72
#define CANARYHITS 76
#define XINUSE 80
#define FPUENV 84
#define CANARY 0xA5C3A5C3

        .data
        .p2align 2
lastCtx:
        .long 0
        .text
        .globl SYM(callCheckedRaw)
SYM(callCheckedRaw):
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 20(%esp), %ebx             // ctx
        call 17f                        // position-independent access to lastCtx
17:     popl %ecx
        movl %ebx, lastCtx-17b(%ecx)
        movl %esp, SAVEDESP(%ebx)
        subl $64, %esp
        subl MISALIGN(%ebx), %esp
        movl %esp, ESPBEFORE(%ebx)      // ESP before the pushes
        movl %esp, %edi                 // canaries from ESP up to the saved registers
        movl SAVEDESP(%ebx), %ecx
        subl %esp, %ecx
        shrl $2, %ecx
        movl $CANARY, %eax
        cld
        rep stosl
        fnstcw FPUORIG(%ebx)            // restored after the call, whatever the callee did
        stmxcsr MXCSRORIG(%ebx)
        testl $4, FLAGS(%ebx)           // the x87 control word for the call
        jz 6f
        fldcw FPUWANT(%ebx)
6:      testl $2, FLAGS(%ebx)           // MXCSR for the call
        jz 7f
        ldmxcsr MXCSRWANT(%ebx)
7:      fnstcw FPUIN(%ebx)
        stmxcsr MXCSRIN(%ebx)
        movl ARGS(%ebx), %edx
        movl NARGS(%ebx), %ecx
1:      testl %ecx, %ecx
        jz 2f
        decl %ecx
        pushl (%edx,%ecx,4)
        jmp 1b
2:      movl %ebx, %esi
        xorl $0x55555555, %esi
        movl %ebx, %edi
        xorl $0xAAAAAAAA, %edi
        movl %ebx, %ebp
        xorl $0x33333333, %ebp
        testl $8, FLAGS(%ebx)           // clean upper AVX state, to see whether the callee leaves it dirty
        jz 8f
        vzeroupper
8:      testl $1, FLAGS(%ebx)           // direction flag set on entry
        jz 9f
        std
9:      call *FN(%ebx)
        pushfl                          // before anything can change the flags
        cld
        call 18f
18:     popl %ecx
        movl lastCtx-18b(%ecx), %ecx
        xorl %edx, %edx
        cmpl %ecx, %ebx
        je 10f
        movl %ecx, %ebx
        orl $1, %edx
10:     popl EFLAGSOUT(%ebx)
        movl %eax, RESULT(%ebx)
        testl $8, FLAGS(%ebx)           // before any x87 or SSE instruction of our own
        jz 11f
        movl %edx, CLOBBERED(%ebx)
        movl $1, %ecx
        xgetbv                          // XINUSE: bit 2 set while upper AVX state is not clean
        movl %eax, XINUSE(%ebx)
        vzeroupper                      // a callee's dirty state does not slow the caller down
        movl CLOBBERED(%ebx), %edx
11:
        movl %esp, %eax
        subl ESPBEFORE(%ebx), %eax
        movl %eax, ESPDELTA(%ebx)
        movl %ebx, %ecx
        xorl $0x55555555, %ecx
        cmpl %ecx, %esi
        je 3f
        orl $2, %edx
3:      movl %ebx, %ecx
        xorl $0xAAAAAAAA, %ecx
        cmpl %ecx, %edi
        je 4f
        orl $4, %edx
4:      movl %ebx, %ecx
        xorl $0x33333333, %ecx
        cmpl %ecx, %ebp
        je 5f
        orl $8, %edx
5:      movl %edx, CLOBBERED(%ebx)
        fnstcw FPUOUT(%ebx)
        stmxcsr MXCSROUT(%ebx)
        fnstenv FPUENV(%ebx)            // the tag word shows registers left on the x87 stack
        movw FPUENV+8(%ebx), %ax
        movw %ax, FPUTAG(%ebx)
        movw $0xFFFF, FPUENV+8(%ebx)    // and the caller gets an empty stack back either way
        fldenv FPUENV(%ebx)
        movl ESPBEFORE(%ebx), %esi      // count changed canary words
        movl SAVEDESP(%ebx), %ecx
        xorl %edx, %edx
12:     cmpl %ecx, %esi
        jae 13f
        cmpl $CANARY, (%esi)
        je 14f
        incl %edx
14:     addl $4, %esi
        jmp 12b
13:     movl %edx, CANARYHITS(%ebx)
        ldmxcsr MXCSRORIG(%ebx)
        fldcw FPUORIG(%ebx)
        movl SAVEDESP(%ebx), %esp
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret
// Callees that calibrate the upper-AVX report: legacy SSE only, and AVX left dirty.
        .globl SYM(callCheckedSseOnly)
SYM(callCheckedSseOnly):
        movq 4(%esp), %xmm0
        pxor %xmm1, %xmm1
        ret $8
        .globl SYM(callCheckedAvxDirty)
SYM(callCheckedAvxDirty):
        vcmptrueps %ymm0, %ymm0, %ymm0
        ret $8
#ifndef _WIN32
        .section .note.GNU-stack, "", @progbits
#endif
