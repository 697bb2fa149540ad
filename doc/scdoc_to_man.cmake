# Turns one scdoc page into a gzip-compressed manual page:
#   cmake -DSCDOC=... -DGZIP=... -DINPUT=page.1.scd -DOUTPUT=page.1.gz -P scdoc_to_man.cmake
# The page is made beside OUTPUT and renamed into place, so a failed run leaves no half page.
cmake_path(GET OUTPUT PARENT_PATH folder)
cmake_path(GET OUTPUT STEM LAST_ONLY roff_name)
set(roff "${folder}/${roff_name}.tmp")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${INPUT}" OUTPUT_FILE "${roff}"
  RESULT_VARIABLE scdoc_result)
if(NOT scdoc_result EQUAL 0)
  file(REMOVE "${roff}")
  message(FATAL_ERROR "scdoc could not turn ${INPUT} into a manual page")
endif()
# -n: no name or time stamp in the compressed file, so the same page gives the same bytes.
execute_process(COMMAND "${GZIP}" -9 -n -c "${roff}" OUTPUT_FILE "${OUTPUT}.tmp"
  RESULT_VARIABLE gzip_result)
file(REMOVE "${roff}")
if(NOT gzip_result EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "gzip could not compress the manual page ${OUTPUT}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
