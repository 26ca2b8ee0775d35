# Gives a build's Data folder the sample profiles when it has none; a Data
# folder already in place is otherwise left as it is.
file(MAKE_DIRECTORY "${DATA_DIR}")
if(NOT EXISTS "${DATA_DIR}/profiles.xml")
  file(COPY_FILE "${DEMO_PROFILES}" "${DATA_DIR}/profiles.xml")
endif()
