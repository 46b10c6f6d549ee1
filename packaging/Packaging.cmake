# Installation and the Debian packages (CPack, DEB generator):
#   station        station-host, the module, the OPC library, plantdb,
#                  label-preview, the kiosk start, the systemd unit, the sample
#                  configuration and udev rules
#   station-tools  the line peers and the demo line's feeder
# Paths follow Debian: programs in /usr/bin, the station's own libraries and
# helpers in /usr/lib/<multiarch>/station, data in /usr/share/station,
# configuration in /etc/station. `./station package` builds both .deb files.

# Installing (and cpack) builds only what the packages hold.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(STATION_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/station)
set(STATION_KIOSK ${CMAKE_INSTALL_FULL_LIBDIR}/station/station-kiosk)
set(STATION_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(STATION_PACKAGE_RELEASE 1)
set(STATION_PACKAGE_VERSION ${PROJECT_VERSION}-${STATION_PACKAGE_RELEASE})

install(TARGETS station-host plantdb label-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT station)
# The plant schema and the data-access layer are shared libraries of their
# own, private to the station: the programs find them through their RPATH.
install(TARGETS station-module station-opc plantschema database LIBRARY DESTINATION
  ${STATION_LIBRARY_DIR} COMPONENT station)
# Relative to the program, so that the installed files also run from an unpacked
# copy of the package (the package test does that).
file(RELATIVE_PATH STATION_BIN_TO_LIBRARY_DIR ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBDIR}/station)
set_target_properties(station-host plantdb PROPERTIES
  INSTALL_RPATH "$ORIGIN/${STATION_BIN_TO_LIBRARY_DIR}")
set_target_properties(station-module plantschema demo-feeder PROPERTIES INSTALL_RPATH "$ORIGIN")
install(PROGRAMS packaging/station-kiosk DESTINATION ${STATION_LIBRARY_DIR} COMPONENT station)
configure_file(packaging/station.service.in ${CMAKE_BINARY_DIR}/packaging/station.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/station.service DESTINATION /lib/systemd/system
  COMPONENT station)
install(FILES packaging/station.conf DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/station
  COMPONENT station)
install(FILES packaging/station.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/station
  RENAME station.conf.sample COMPONENT station)
install(FILES packaging/60-station-devices.rules DESTINATION ${CMAKE_INSTALL_DATADIR}/station/udev
  COMPONENT station)

install(TARGETS torfresma-peer aplipack-peer scale-peer reader-peer printer-peer demo-feeder
  RUNTIME DESTINATION ${STATION_LIBRARY_DIR} COMPONENT station-tools)

# Each package's copyright and changelog, as Debian wants them.
string(TIMESTAMP STATION_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package station station-tools)
  set(STATION_PACKAGE_NAME ${package})
  configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.Debian
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.Debian.gz packaging/copyright
    DESTINATION ${STATION_DOC_DIR}/${package} COMPONENT ${package})
endforeach()
install(FILES docs/install.md DESTINATION ${STATION_DOC_DIR}/station COMPONENT station)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL station station-tools)
set(CPACK_PACKAGE_NAME station)
set(CPACK_PACKAGE_VENDOR "Station developers")
set(CPACK_PACKAGE_CONTACT "Station developers <station@packing-line.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${STATION_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://packing-line.example/station")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_STATION_PACKAGE_NAME station)
set(CPACK_DEBIAN_STATION-TOOLS_PACKAGE_NAME station-tools)
# What dpkg-shlibdeps cannot see: the Portuguese texts of Qt's dialogs, the
# window's X platform, the label fonts; a kiosk's X server is recommended.
set(CPACK_DEBIAN_STATION_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_STATION_PACKAGE_RECOMMENDS "xinit, xserver-xorg-core, xserver-xorg-input-libinput")
set(CPACK_DEBIAN_STATION_PACKAGE_SUGGESTS "station-tools, postgresql-client")
set(CPACK_DEBIAN_STATION-TOOLS_PACKAGE_DEPENDS "station (= ${STATION_PACKAGE_VERSION})")
set(CPACK_DEBIAN_STATION_DESCRIPTION "packing-line station for meat-processing plants
The station of an automated packing line: for every box it takes the reading
(pre-label code and weight) from a barcode reader and a scale, the line's PLC
or the conveyor vendor's system, validates it, registers the box in the plant
database (SQLite or PostgreSQL), prints its label and answers the line.

This package holds station-host, the station module, the OPC UA client
library, plantdb, label-preview, the systemd unit of a kiosk station and
sample configuration and udev rules.")
set(CPACK_DEBIAN_STATION-TOOLS_DESCRIPTION "line peers for the packing-line station
Programs that play a packing line's equipment over the channels a real line
uses: the scale, the barcode reader, the Aplipack and Torfresma vendor
systems, a network label printer, and the demo line's feeder that
station-host --demo-line starts.")
set(CPACK_DEBIAN_STATION_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
include(CPack)

# The packages built, unpacked and checked (./station test runs it).
add_test(NAME package_check COMMAND ${CMAKE_SOURCE_DIR}/packaging/package-test ${CMAKE_BINARY_DIR})
set_tests_properties(package_check PROPERTIES LABELS package TIMEOUT 600)
