# Included by the project's top CMakeLists: builds the firmware with the AVR toolchain as an
# external project, or says why not. Sets KORVALO_FIRMWARE_ELF (empty when not built) and
# KORVALO_FIRMWARE_MISSING (the reason).
find_program(KORVALO_AVR_GCC avr-gcc)
find_program(KORVALO_AVR_OBJCOPY avr-objcopy)
find_program(KORVALO_AVR_SIZE avr-size)
set(KORVALO_FIRMWARE_ELF "")
set(KORVALO_FIRMWARE_MISSING "")
if(NOT KORVALO_AVR_GCC OR NOT KORVALO_AVR_OBJCOPY OR NOT KORVALO_AVR_SIZE
   OR NOT EXISTS /usr/lib/avr/include/avr/io.h)
  set(KORVALO_FIRMWARE_MISSING
      "the AVR tools (gcc-avr, binutils-avr, avr-libc) are not installed (scripts/setup.sh installs them)")
  message(STATUS "Firmware not built: ${KORVALO_FIRMWARE_MISSING}")
  return()
endif()

include(ExternalProject)
set(_firmware_dir ${CMAKE_BINARY_DIR}/firmware)
ExternalProject_Add(korvalo_firmware
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${_firmware_dir}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/cmake/avr-gcc.cmake
             -DCMAKE_BUILD_TYPE=MinSizeRel
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_firmware_dir}/korvalo-avr.elf ${_firmware_dir}/korvalo-avr.hex)
set(KORVALO_FIRMWARE_ELF ${_firmware_dir}/korvalo-avr.elf)
