include(${CMAKE_CURRENT_LIST_DIR}/Programs.cmake)

# quillognt_dlls_beside_programs(DLL_TARGET...)
# Puts the DLLs of the imported shared targets named beside every program of the build,
# where Windows looks first, as they lie beside the programs of the download: CTest, the
# byte comparisons and the console checks run the programs under Wine with no other path
# to search. The copies are made before any program is linked, since test discovery runs
# each test program right after its link. Call it once, after every add_subdirectory.
function(quillognt_dlls_beside_programs)
    quillognt_programs_below("${PROJECT_SOURCE_DIR}" programs)
    set(dirs "")
    foreach(program IN LISTS programs)
        quillognt_program_folder(${program} dir)
        list(APPEND dirs "${dir}")
    endforeach()
    list(REMOVE_DUPLICATES dirs)

    set(copies "")
    foreach(dll_target IN LISTS ARGN)
        get_target_property(dll ${dll_target} IMPORTED_LOCATION)
        if(NOT dll)
            message(FATAL_ERROR "${dll_target} names no DLL (IMPORTED_LOCATION)")
        endif()
        cmake_path(GET dll FILENAME name)
        foreach(dir IN LISTS dirs)
            add_custom_command(OUTPUT "${dir}/${name}"
                COMMAND ${CMAKE_COMMAND} -E copy "${dll}" "${dir}/${name}"
                DEPENDS "${dll}" VERBATIM)
            list(APPEND copies "${dir}/${name}")
        endforeach()
    endforeach()
    add_custom_target(quillognt_dlls_beside_programs DEPENDS ${copies})
    foreach(program IN LISTS programs)
        add_dependencies(${program} quillognt_dlls_beside_programs)
    endforeach()
endfunction()
