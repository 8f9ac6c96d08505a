# Compiled-in resources: the placeholder page and the window icon's pixels become byte arrays of
# fw_app, and on Windows the executable carries icons/icon.ico as icon group 32512.
#
# In script mode (cmake -DINPUT=f -DOUTPUT=g -DNAME=n -P resources.cmake) it writes one file's
# bytes as a C++ array `n`; the build runs it that way whenever the input changes.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "${INPUT} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One line per 32 bytes keeps the generated file readable in a debugger.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n  " bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} by cmake/resources.cmake; do not edit.\n"
    "constexpr std::uint8_t ${NAME}[] = {\n  ${bytes}\n};\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(fw_generated_dir ${CMAKE_BINARY_DIR}/generated)
function(fw_embed_bytes target input output name)
  add_custom_command(
    OUTPUT ${fw_generated_dir}/${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${fw_generated_dir}/${output} -DNAME=${name}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${input} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${fw_generated_dir}/${output})
endfunction()

file(MAKE_DIRECTORY ${fw_generated_dir}/app)
fw_embed_bytes(fw_app ${CMAKE_SOURCE_DIR}/shell/index.html app/placeholder_page.inc placeholder_page_bytes)
fw_embed_bytes(fw_app ${CMAKE_SOURCE_DIR}/icons/window-icon.rgba app/window_icon_rgba.inc window_icon_rgba)
target_include_directories(fw_app PRIVATE ${fw_generated_dir})

if(WIN32)
  enable_language(RC)
  # Language 1033 (English, United States); icon group 32512, the identifier Windows uses for
  # an application's main icon.
  set(fw_rc ${fw_generated_dir}/orvik-desktop.rc)
  file(CONFIGURE OUTPUT ${fw_rc}
    CONTENT "LANGUAGE 0x09, 0x01\n32512 ICON \"${CMAKE_SOURCE_DIR}/icons/icon.ico\"\n")
  set_source_files_properties(${fw_rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/icons/icon.ico)
  target_sources(orvik-desktop PRIVATE ${fw_rc})
endif()
