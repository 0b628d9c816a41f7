if(CORVANE_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${CORVANE_SANITIZE}")
  # GCC's "undefined" leaves out float-to-integer conversions that overflow: asked for by name.
  if("undefined" IN_LIST _sanitizers)
    list(APPEND _sanitizers float-cast-overflow)
  endif()
  list(JOIN _sanitizers "," _sanitize)
  set(_flags "-fsanitize=${_sanitize}" -fno-omit-frame-pointer -g)
  if("undefined" IN_LIST _sanitizers)
    list(APPEND _flags -fno-sanitize-recover=undefined,float-cast-overflow)
  endif()
  add_compile_options(${_flags})
  add_link_options(-fsanitize=${_sanitize})
endif()

# Fuzz builds instrument everything for coverage and check memory and undefined behaviour;
# undefined behaviour ends the run like a crash, so that the fuzzer keeps the input.
if(CORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
