# Shared helpers of the build.
#
# Cold builds are dominated by parsing the same Qt, JSON and coroutine headers again for every
# source file, so every library and test program is compiled in unity batches: a few generated
# files that each include a run of neighbouring sources. The batch files include the sources by
# their path below the source tree, so the compiler cache also matches between two clones.

# Sources of a library folder: every .cpp and .h below it, found again whenever a file is added.
function(marlowen_glob_sources out_var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(SORT found)
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# How many sources go into one batch. Bigger batches parse the shared headers fewer times; smaller
# ones rebuild less after a one-line change and keep both cores busy.
set(MARLOWEN_UNITY_BATCH 20 CACHE STRING "Sources per unity batch (0 compiles every source alone)")
# The test programs' sources are short and lean on the same window, GoogleTest and app headers,
# which cost a batch as much as its own code does: their batches are twice as big.
set(MARLOWEN_TEST_UNITY_BATCH 40 CACHE STRING "Sources per unity batch of a test program")

# marlowen_unity_sources(<out_var> <name> <sources...>): returns the sources to add to a target.
# Headers stay as they are (automoc scans them); .cpp files are grouped into batch files written
# below the build tree. A source that includes its own moc output is compiled alone, because
# automoc must see it as a source of the target.
function(marlowen_unity_sources out_var name)
  set(headers "")
  set(batched "")
  set(alone "")
  foreach(src ${ARGN})
    if(src MATCHES "\\.cpp$")
      file(STRINGS ${src} moc_include REGEX "#include \"[^\"]+\\.moc\"")
      if(moc_include OR MARLOWEN_UNITY_BATCH EQUAL 0)
        list(APPEND alone ${src})
      else()
        list(APPEND batched ${src})
      endif()
    else()
      list(APPEND headers ${src})
    endif()
  endforeach()

  set(result ${headers} ${alone})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  list(LENGTH batched count)
  set(index 0)
  set(batch 0)
  set(content "")
  foreach(src ${batched})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    # Each source keeps its own diagnostic pragmas, as it would compiled alone. One is needed here:
    # GCC 12 takes every source of a batch for a header, and a coroutine's frame, a type it makes
    # for that one function, for a type other units could share; so it warns (-Wsubobject-linkage)
    # about the lambdas and file-local types that the frame of a coroutine in a batch keeps. The
    # frame is private to its function, so the sources with such coroutines turn that warning off.
    string(APPEND content "#pragma GCC diagnostic push\n#include \"${rel}\"\n#pragma GCC diagnostic pop\n")
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${index} % ${MARLOWEN_UNITY_BATCH}")
    if(in_batch EQUAL 0 OR index EQUAL count)
      set(file ${dir}/${name}_${batch}.cpp)
      # Rewrite a batch only when its list changed, so a reconfigure rebuilds nothing.
      file(WRITE ${file}.new "// Generated unity batch.\n${content}")
      configure_file(${file}.new ${file} COPYONLY)
      list(APPEND result ${file})
      math(EXPR batch "${batch} + 1")
      set(content "")
    endif()
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
