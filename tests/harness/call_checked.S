// callCheckedRaw(ctx): ctx points to struct { fn, args, n, misalign, result, espDelta,
// clobbered, savedEsp, fpuIn, fpuOut, mxcsrIn, mxcsrOut, espBefore }. EBX carries ctx across the
// call, so a callee that loses EBX crashes here rather than passing; ESI, EDI and EBP carry
// values derived from it.
#ifdef _WIN32
#define SYM(x) _##x
#else
#define SYM(x) x
#endif
        .text
        .globl SYM(callCheckedRaw)
SYM(callCheckedRaw):
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 20(%esp), %ebx             // ctx
        movl %esp, 28(%ebx)             // savedEsp
        subl 12(%ebx), %esp             // misalign
        movl %esp, %eax
        movl %eax, 44(%ebx)             // espBefore: ESP before the pushes
        fnstcw 32(%ebx)
        stmxcsr 36(%ebx)
        movl 4(%ebx), %edx              // args
        movl 8(%ebx), %ecx              // n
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
        call *(%ebx)
        movl %eax, 16(%ebx)             // result
        movl %esp, %eax
        subl 44(%ebx), %eax
        movl %eax, 20(%ebx)             // espDelta
        xorl %edx, %edx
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
5:      movl %edx, 24(%ebx)             // clobbered
        fnstcw 34(%ebx)
        stmxcsr 40(%ebx)
        movl 28(%ebx), %esp
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret
#ifndef _WIN32
        .section .note.GNU-stack, "", @progbits
#endif
