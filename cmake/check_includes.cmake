# Refuses an include that climbs out of its folder ("../"): every file
# reaches another folder's header by the folder's name, through the include
# root of its library, so that the layers hold.
#   cmake -DKV_SOURCE_DIR=<source tree> -P check_includes.cmake
set(folders app accessories calculator customers files numbers platform printing records register
  reports screen shop widgets tools tests bench fuzz scripts)
set(found "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${KV_SOURCE_DIR}/${folder}/*.cpp ${KV_SOURCE_DIR}/${folder}/*.h
    ${KV_SOURCE_DIR}/${folder}/*.c)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
      file(RELATIVE_PATH name ${KV_SOURCE_DIR} ${source})
      string(APPEND found "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "An include climbs out of its folder with \"../\"; name the folder instead:\n${found}")
endif()
