include(${CMAKE_CURRENT_LIST_DIR}/Programs.cmake)

# Where the system keeps no zoneinfo (Windows), the date library reads the zones' rules from
# the IANA text files in a folder "tzdata" beside the running program. QUILLOGNT_ZONE_RULES
# names such a folder (tools/tzdata-windows makes it); every program of the build gets a
# copy beside it, so that the tests and the programs run from the build find their zones as
# the installed programs do.
set(QUILLOGNT_ZONE_RULES "" CACHE PATH "The tzdata folder to put beside the programs (Windows)")

function(quillognt_zone_rules_beside_programs)
    if(NOT QUILLOGNT_ZONE_RULES)
        return()
    endif()
    file(GLOB files LIST_DIRECTORIES false RELATIVE "${QUILLOGNT_ZONE_RULES}"
         "${QUILLOGNT_ZONE_RULES}/*")
    if(NOT "version" IN_LIST files)
        message(FATAL_ERROR "QUILLOGNT_ZONE_RULES: ${QUILLOGNT_ZONE_RULES} holds no zone rules "
                            "(no file \"version\"); tools/tzdata-windows makes them")
    endif()

    # Every program of the build, in every folder.
    quillognt_programs_below("${CMAKE_SOURCE_DIR}" programs)

    # One copy a folder, made when a file of the rules changes.
    set(made "")
    foreach(program IN LISTS programs)
        quillognt_program_folder(${program} folder)
        string(MAKE_C_IDENTIFIER "zone_rules_${folder}" copy)
        if(NOT copy IN_LIST made)
            list(APPEND made ${copy})
            set(sources "")
            set(copies "")
            foreach(file IN LISTS files)
                list(APPEND sources "${QUILLOGNT_ZONE_RULES}/${file}")
                list(APPEND copies "${folder}/tzdata/${file}")
            endforeach()
            add_custom_command(OUTPUT ${copies}
                COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}/tzdata"
                COMMAND ${CMAKE_COMMAND} -E copy ${sources} "${folder}/tzdata/"
                DEPENDS ${sources}
                COMMENT "Putting the zone rules beside the programs in ${folder}"
                VERBATIM)
            add_custom_target(${copy} DEPENDS ${copies})
        endif()
        add_dependencies(${program} ${copy})
    endforeach()
endfunction()
