# parlivo_add_pictures(TARGET PICTURES name...)
# Draws the named pictures at build time with parlivo_make_pictures (src/client/assets) and adds them to
# TARGET's resources under ":/<name>". A name is a path such as "assets/mobile/logo-login@2x.png".
function(parlivo_add_pictures target)
  cmake_parse_arguments(P "" "" "PICTURES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated_pictures)
  set(files)
  foreach(name ${P_PICTURES})
    list(APPEND files ${dir}/${name})
  endforeach()
  add_custom_command(
    OUTPUT ${files}
    # a sanitizer build of the drawing tool must not fail the build over the toolkit's exit-time leaks
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:parlivo_make_pictures> ${dir} ${P_PICTURES}
    DEPENDS parlivo_make_pictures
    COMMENT "Drawing the pictures of ${target}"
    VERBATIM)
  set_source_files_properties(${files} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} "${target}_pictures" PREFIX "/" BASE ${dir} FILES ${files})
endfunction()
