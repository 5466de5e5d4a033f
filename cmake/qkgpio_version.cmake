# The one place of the project's version: the top-level project(), the
# library's qkgpio::version(), its package files and the tool's --version.
set(QKGPIO_VERSION 1.1.0)
