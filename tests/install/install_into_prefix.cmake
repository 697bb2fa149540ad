# Installs the build into a fresh prefix: cmake -DBUILD_DIR=... -DPREFIX=... -P install_into_prefix.cmake
# cmake --install lists what it installed in the build folder's install_manifest.txt, which is
# how a user's own install is undone: that list is put back as it was.
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(kept_manifest "${PREFIX}.manifest")
file(REMOVE_RECURSE "${PREFIX}")
file(REMOVE "${kept_manifest}")
if(EXISTS "${manifest}")
  file(RENAME "${manifest}" "${kept_manifest}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE result)
file(REMOVE "${manifest}")
if(EXISTS "${kept_manifest}")
  file(RENAME "${kept_manifest}" "${manifest}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed")
endif()
