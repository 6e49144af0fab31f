# The layering rule: the libraries below the windows link no Qt Widgets, and their tests run
# without a display. Both the configure check and the choice of each test's application use
# vt_link_chain, which follows link items through their link interface.

# `out` receives the chain "a -> b -> <needle>" by which `target` links the target `needle`
# (aliases resolved), or "" when it does not.
function(vt_link_chain out target needle)
  set(_queue ${target})
  set(_seen)
  set(_chain_${target} ${target})
  set(${out} "" PARENT_SCOPE)
  while(_queue)
    list(POP_FRONT _queue _current)
    if(_current IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_current})
    get_target_property(_imported ${_current} IMPORTED)
    get_target_property(_type ${_current} TYPE)
    set(_items)
    if(NOT _imported AND NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_current} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _items ${_direct})
      endif()
    endif()
    get_target_property(_interface ${_current} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _items ${_interface})
    endif()
    foreach(_item IN LISTS _items)
      # A private dependency of a static library appears as $<LINK_ONLY:item>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" _item "${_item}")
      if(NOT TARGET "${_item}")
        continue()
      endif()
      get_target_property(_aliased ${_item} ALIASED_TARGET)
      if(_aliased)
        set(_item ${_aliased})
      endif()
      if(_item STREQUAL needle)
        set(${out} "${_chain_${_current}} -> ${needle}" PARENT_SCOPE)
        return()
      endif()
      if(NOT DEFINED _chain_${_item})
        set(_chain_${_item} "${_chain_${_current}} -> ${_item}")
      endif()
      list(APPEND _queue ${_item})
    endforeach()
  endwhile()
endfunction()

# Fails the configure when one of the libraries links Qt Widgets, directly or through its link
# interface.
function(vt_check_below_windows)
  foreach(lib IN LISTS ARGN)
    if(NOT TARGET ${lib})
      continue()
    endif()
    vt_link_chain(_chain ${lib} Qt6::Widgets)
    if(_chain)
      message(FATAL_ERROR
        "${lib} is below the windows but links Qt Widgets: ${_chain}\n"
        "Widget code belongs to a window library (src/platform/widgets, src/corewindows, "
        "src/lookupwindows or a window folder above them).")
    endif()
  endforeach()
endfunction()
