# Each floor's headers are reachable only through the libraries that link it: a library
# gets an include folder of its own in the build tree holding one link, named as its source
# folder, to that folder, and hands it on to what links the library. An include that runs
# up a floor, or sideways to a floor it does not link, then fails to compile, since the
# source root itself is no include folder.
function(quillognt_floor_headers target folder)
    set(dir "${PROJECT_BINARY_DIR}/floors/${folder}")
    file(MAKE_DIRECTORY "${dir}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${dir}/${folder}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${dir}")
endfunction()
