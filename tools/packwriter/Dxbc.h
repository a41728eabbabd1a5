#pragma once
// Direct3D shader bytecode containers for test packages, from a few lines of assembly:
//
//   vs_4_0 | ps_4_0 | vs_5_0 | ps_5_0        the program's type and model (the first line)
//   isgn NAME INDEX REG MASK [SV]            an input signature element (float components)
//   osgn NAME INDEX REG MASK [SV]            an output one; SV is the system value number
//   checksum-bad                             the sealed checksum gets one bit wrong
//   OPCODE OPERANDS...                       an instruction: dcl_temps N, dcl_input v0.xyzw,
//       dcl_input_ps linear|constant|linear_noperspective v1.xyzw,
//       dcl_input_ps_siv MODE v0.xyzw SV, dcl_output o0.xyzw, dcl_output_siv o0.xyzw SV,
//       dcl_constantbuffer cb0[N], dcl_sampler s0, dcl_resource_texture2d t0, and
//       mov add mul mad dp4 sample utof itof ubfe countbits f16tof32 ret
//   Operands: r0.xyzw v0 o0 (a mask as the first operand of an instruction, else a swizzle of
//   one to four letters, the last repeated; the letters x y z w or r g b a), cb0[16].xyzw, l(1.0)
//   or l(1, 0, 0, 1.5) (numbers with a point are floats), t0, s0. Numbers are decimal or 0x hex;
//   a signature's MASK is a number of component bits (1 x, 2 y, 4 z, 8 w: 15 for xyzw).
#include <cstdint>
#include <string>
#include <vector>

namespace packwriter {

// The sealed container; empty with *error set for a line it does not take, and *errorLine set to
// that line's index in lines (lines.size() when what fails is the whole).
std::vector<uint8_t> Dxbc_Assemble(const std::vector<std::vector<std::string>>& lines, std::string* error,
                                   size_t* errorLine = nullptr);

}  // namespace packwriter
