# Per generator: the tarball holds the programs under bin/ and share/ with
# install.sh and the read-me at its top; the .deb installs below /usr
# without the scripts, with its lintian overrides.
set(CPACK_STRIP_FILES TRUE)
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  # Components, so that what only the .deb needs stays out of the tarball.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL app tarball)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL app deb)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
