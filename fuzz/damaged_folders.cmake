# The damaged-folder starts (damaged_folders.cpp): a plain program, not a
# libFuzzer target, run by scripts/fuzz a small fixed number of times, with
# its independent reader beside it.
add_executable(damaged_folders ${CMAKE_CURRENT_SOURCE_DIR}/damaged_folders.cpp)
target_link_libraries(damaged_folders PRIVATE corvenzia_system)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/damaged_folders_check.py
               ${CMAKE_CURRENT_BINARY_DIR}/damaged_folders_check.py COPYONLY)
