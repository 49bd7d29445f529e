// What the loader and pRegex share of PCRE: the names of match failures and a match that never ends
// on the JIT's own limits.
#pragma once

#include <pcre.h>

namespace hoardex {

// PCRE's name for a pcre_exec result (PCRE_ERROR_MATCHLIMIT, ...); 0 is a result vector that is too small.
const char* execResultName(int rc);

// Whether this PCRE has a JIT for this machine.
bool jitAvailable();

// pcre_exec, with this thread's JIT stack given to JIT code.
int execOnThreadStack(const pcre* code, pcre_extra* extra, const char* subject, int length, int start, int* vector,
                      int vectorSize);

// Whether rc is JIT code running out of its stack, or of its match limit, which it counts in its own way.
bool jitRanOut(const pcre_extra* extra, int rc);

// The interpreter without study data, under the match and recursion limits that `limits` sets.
int execInterpreter(const pcre* code, const pcre_extra* limits, const char* subject, int length, int start, int* vector,
                    int vectorSize);

// execOnThreadStack; where the JIT runs out, the interpreter matches the subject again under the same
// limits, so a failure that comes back is one the interpreter has too.
int execWithInterpreterRetry(const pcre* code, pcre_extra* extra, const char* subject, int length, int start,
                             int* vector, int vectorSize);

} // namespace hoardex
