// Placeholder: replaced by the real wrapper.
#include "pRegex.h"

pRegex::pRegex(std::string p) : pattern(std::move(p)) {}
pRegex::~pRegex() {}
std::int32_t pRegex::match(std::string_view, const char*) { return 0; }
std::int32_t pRegex::substitute(std::string&, const char*, const char*) { return 0; }
bool pRegex::prepare(const char*) { return false; }
void pRegex::enableJit(bool on) { m_jit = on; }
