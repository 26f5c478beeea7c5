# Run by CPack before it packs the .deb (CPACK_PRE_BUILD_SCRIPTS): the SDK's tarball, made from the
# same staged install, so that the trees are installed once for both packages. Its files lie under
# one folder named as CPack names its own tarballs (varnel-sdk-<version>-Linux), owned by root.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(tarball "${CPACK_OUTPUT_FILE_PREFIX}/${CPACK_PACKAGE_FILE_NAME}.tar.gz")
execute_process(
    COMMAND tar -C "${staged}" --sort=name --owner=0 --group=0 --numeric-owner
            "--transform=s,^\\.,${CPACK_PACKAGE_FILE_NAME}," -czf "${tarball}" .
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "- package: ${tarball} generated.")
