# Installation of what is not a program (manual pages, shell completion, the
# icon theme's icons, the AppStream description) and the Debian package.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/korvix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The scan state file's format, for those who read or keep such files.
install(FILES ${PROJECT_SOURCE_DIR}/docs/scan-state.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvix.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME korvix)

if(KORVIX_GUI)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/korvix-gui.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/korvix.svg DESTINATION ${icons}/scalable/apps)
    install(FILES ${PROJECT_SOURCE_DIR}/src/ui/widgets/resources/korvix48.png DESTINATION ${icons}/48x48/apps
            RENAME korvix.png)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/korvix128.png DESTINATION ${icons}/128x128/apps
            RENAME korvix.png)
    install(FILES ${PROJECT_SOURCE_DIR}/src/ui/widgets/resources/korvix.png DESTINATION ${icons}/256x256/apps)
    # Software centres show these pictures from where the project publishes
    # docs/screenshots; tools/screenshots.sh makes them under the same names.
    set(KORVIX_SCREENSHOT_URL "https://korvix.org/screenshots" CACHE STRING
        "Address under which docs/screenshots is published, for the AppStream description")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/org.korvix.PartitionRecovery.metainfo.xml.in
                   ${PROJECT_BINARY_DIR}/org.korvix.PartitionRecovery.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/org.korvix.PartitionRecovery.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# cpack -G DEB in the build folder (tools/make-deb.sh does it from a clean tree).
set(CPACK_PACKAGE_NAME korvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvix developers <korvix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find lost partitions and recover deleted files")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvix Partition Recovery brings back partitions that were deleted, lost,
damaged or formatted, and the files on them. It reads a disk or a disk image
(raw, split, E01, VMDK, VHD, VHDX, QCOW2) and never writes to it.

It finds lost FAT and NTFS partitions, rebuilds FAT12/16/32, NTFS and exFAT
folder trees with their deleted files, reads dynamic disks, scans a whole
disk for every trace of FAT and NTFS and for 45 file types by their
contents, and copies the chosen files to another drive.

This package holds the korvix command-line tool and the korvix-gui desktop
application.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries linked are found by dpkg-shlibdeps; Qt's window-system plugin
# is loaded at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KORVIX_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, xdg-utils, qt6-image-formats-plugins, adwaita-icon-theme")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gddrescue")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
