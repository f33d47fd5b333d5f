# zv_default_on_when_found(<switch> <description> <package>...)
# Declares the on/off switch. Given on the command line (or kept in the
# cache), it is what it says. Otherwise it is on only when this is the
# top-level project and every package is found; when a package is missing it
# is off, and the configure says which package turned it off.
function(zv_default_on_when_found name description)
  if(DEFINED ${name} OR NOT PROJECT_IS_TOP_LEVEL)
    option(${name} "${description}" OFF)
    return()
  endif()
  set(default ON)
  foreach(package IN LISTS ARGN)
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      message(STATUS "${name} is off: ${package} is not installed (-D${name}=ON asks for it)")
      set(default OFF)
      break()
    endif()
  endforeach()
  option(${name} "${description}" ${default})
endfunction()
