# Included by "cmake --install" (see the top CMakeLists): every directory the
# install creates gets mode 0755 whatever the installing user's umask.
#
# CMake creates an install destination with mkdir(), so the umask takes
# bits away from CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS: under umask 077
# the installation would be 0700 and no other user (a service's own account,
# systemd's dynamic user) could run the programs in it. The first install
# step records which directories are there already (the installation
# directory's missing parents, and what an existing one holds); the last
# step gives 0755 to exactly the directories made in between. What was there
# before keeps its mode, and a symbolic link is never followed.

cmake_policy(VERSION 3.20)

# The directory the install writes to: the prefix, below DESTDIR if given.
function(_install_directory_modes_root out)
  get_filename_component(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# The real directories below ROOT, without entering symbolic links.
function(_install_directory_modes_below root out)
  set(dirs)
  if(IS_DIRECTORY "${root}")
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
        list(APPEND dirs "${entry}")
      endif()
    endforeach()
  endif()
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# Before the first file is installed.
function(install_directory_modes_record)
  _install_directory_modes_root(root)
  # The installation directory and those of its parents that do not exist
  # yet: the install creates all of them.
  set(missing)
  set(dir "${root}")
  while(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
    list(APPEND missing "${dir}")
    get_filename_component(parent "${dir}" DIRECTORY)
    if(parent STREQUAL dir)
      break()
    endif()
    set(dir "${parent}")
  endwhile()
  _install_directory_modes_below("${root}" existing)
  set_property(GLOBAL PROPERTY INSTALL_DIRECTORY_MODES_ROOT "${root}")
  set_property(GLOBAL PROPERTY INSTALL_DIRECTORY_MODES_MISSING "${missing}")
  set_property(GLOBAL PROPERTY INSTALL_DIRECTORY_MODES_EXISTING "${existing}")
endfunction()

# After the last file is installed.
function(install_directory_modes_apply)
  get_property(root GLOBAL PROPERTY INSTALL_DIRECTORY_MODES_ROOT)
  get_property(made GLOBAL PROPERTY INSTALL_DIRECTORY_MODES_MISSING)
  get_property(existing GLOBAL PROPERTY INSTALL_DIRECTORY_MODES_EXISTING)
  if(NOT root)
    message(FATAL_ERROR "the install's first step, which records the existing directories, did not run")
  endif()
  _install_directory_modes_below("${root}" now)
  if(existing)
    list(REMOVE_ITEM now ${existing})
  endif()
  list(APPEND made ${now})
  foreach(dir IN LISTS made)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
      file(CHMOD "${dir}" DIRECTORY_PERMISSIONS
           OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endfunction()
