# The project's version comes from the file VERSION at the top of the tree,
# its one place: the top-level project(), the library's qkgpio::version(),
# its package files and the tool's --version read it through here.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../VERSION QKGPIO_VERSION LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../VERSION)
