# Gives a build's Data folder the sample profiles and the demo images it lacks;
# a Data folder already in place is otherwise left as it is.
#   DATA_DIR       the Data folder
#   DEMO_PROFILES  the sample "profiles.xml"
#   DEMO_IMAGES    a folder of <data subfolder>/<image file>
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${DATA_DIR}")
if(NOT EXISTS "${DATA_DIR}/profiles.xml")
  file(COPY_FILE "${DEMO_PROFILES}" "${DATA_DIR}/profiles.xml")
endif()

# The station finds a file under any case of its name (profiles come from
# Windows stations), so a name already there in another case is a file of the
# user's that our image must not shadow.
file(GLOB_RECURSE images RELATIVE "${DEMO_IMAGES}" "${DEMO_IMAGES}/*")
foreach(image IN LISTS images)
  get_filename_component(folder "${image}" DIRECTORY)
  get_filename_component(name "${image}" NAME)
  set(target "${DATA_DIR}/${folder}")
  file(MAKE_DIRECTORY "${target}")
  file(GLOB present RELATIVE "${target}" "${target}/*")
  string(TOLOWER "${present}" present)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST present)
    file(COPY_FILE "${DEMO_IMAGES}/${image}" "${target}/${name}")
  endif()
endforeach()
