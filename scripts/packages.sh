# The Debian packages the build, the program and the tests need.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev
                libjpeg62-turbo-dev liblcms2-dev)
RUN_PACKAGES=(fonts-ipafont-gothic qt6-translations-l10n)
TEST_PACKAGES=(libgtest-dev libgmock-dev binutils xvfb xauth xdotool dpkg-dev)
