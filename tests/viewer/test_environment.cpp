// What every viewer the tests start inherits: Mesa keeps no shader cache in
// $HOME (a test run writes nothing outside its scratch folders).
#include <cstdlib>

namespace {

const bool kShaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

}  // namespace
