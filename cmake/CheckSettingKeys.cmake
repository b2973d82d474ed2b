# cmake -DSOURCE_DIR=<src> -P CheckSettingKeys.cmake
# Fails when a source reads or writes a settings key spelt as a literal: keys come from the
# registry (config/setting_keys.h), so that a key spelt there is the key on disk.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckSettingKeys: SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.inl)
set(sp "[ \t\r\n]*")
set(patterns
  "store\\(\\)${sp}\\.${sp}(set|get)(Bool|Int|Float|String)${sp}\\(${sp}\""
  "[^A-Za-z_]store${sp}\\.${sp}(set|get)(Bool|Int|Float|String)${sp}\\(${sp}\""
  "(set|get)(Bool|Integer|Float|Double|String)ForKey${sp}\\(${sp}\"")
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "/config/setting_keys\\.h$")
    continue()
  endif()
  file(READ ${source} text)
  foreach(pattern IN LISTS patterns)
    string(REGEX MATCHALL "${pattern}[^\"]*\"" hits "${text}")
    foreach(hit IN LISTS hits)
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
      string(REGEX REPLACE "[\r\n\t ]+" " " hit "${hit}")
      list(APPEND found "src/${rel}: ${hit}")
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "settings keys spelt as literals (use keys:: from config/setting_keys.h):\n  ${lines}")
endif()
message(STATUS "every settings key in ${SOURCE_DIR} comes from the registry")
