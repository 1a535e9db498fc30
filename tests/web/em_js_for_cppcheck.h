// What cppcheck is told of emscripten's EM_JS and EM_ASYNC_JS: a function
// declared in C++ whose body is JavaScript, which cppcheck cannot read.
#define EM_JS(ret, name, params, ...) extern "C" ret name params;
#define EM_ASYNC_JS(ret, name, params, ...) extern "C" ret name params;
