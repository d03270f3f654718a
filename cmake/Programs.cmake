# What the build's helpers that put files beside every program share.

# The executable targets of DIR and of every directory below it, into OUT.
function(quillognt_programs_below dir out)
    set(found "")
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        quillognt_programs_below("${subdir}" below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The folder PROGRAM is written to, into OUT.
function(quillognt_program_folder program out)
    get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
        get_target_property(folder ${program} BINARY_DIR)
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()
