# Screens, pop-ups, visual components and skins: the QML module "Parlivo" (import Parlivo), built as a
# library of its own (parlivo_ui) so that the client's models stay free of the screens. A static build
# links parlivo_uiplugin and imports it with Q_IMPORT_QML_PLUGIN(ParlivoPlugin).
#
# Further screens join from their own fragment named ui_<screen>.cmake (it sorts after this one):
# target_sources(parlivo_ui PRIVATE ...) for the behaviour class, qt_target_qml_sources(parlivo_ui
# QML_FILES ...) for the layout, and their entry in component/navigator/ScreenCatalogue.cpp.
find_package(Qt6 REQUIRED COMPONENTS Gui Qml Quick QuickControls2)

# ---- pictures, drawn at build time ----
add_executable(parlivo_make_assets ${CMAKE_CURRENT_LIST_DIR}/assets/make_assets.cpp)
target_link_libraries(parlivo_make_assets PRIVATE Qt6::Gui)
parlivo_warnings(parlivo_make_assets)

set(parlivo_asset_names)
macro(parlivo_asset_pair base)
  list(APPEND parlivo_asset_names assets/${base}.png assets/${base}@2x.png)
endmacro()
foreach(base mobile/logo-login mobile/login-fields mobile/login-assets/signup-field-double
             mobile/login-assets/signup-field-single mobile/login-assets/signup-logo mobile/bg-disconnect-icon
             mobile/login-error-panel-arrow mobile/alert-panel mobile/cancel-popup-panel mobile/ipad-signup-panel
             mobile/action-bar mobile/action-bar-logo mobile/signup-action-bar mobile/info-audio-selector-bg
             mobile/tabs/tab-up mobile/tabs/tab-selected)
  parlivo_asset_pair(${base})
endforeach()
list(APPEND parlivo_asset_names assets/mobile/ipad-login-logo.png assets/mobile/ipad-login-fields.png
     assets/mobile/ipad-confirmation-panel.png assets/mobile/login-error-panel.png)
foreach(kind info meeting participant chat)
  foreach(state up selected)
    parlivo_asset_pair(mobile/tabs/${kind}-${state})
    list(APPEND parlivo_asset_names assets/mobile/tabs/${kind}-${state}-240.png)
  endforeach()
endforeach()
foreach(name JoinButton JoinButtonIPad SignUpButton SignUpButtonIPad AlertPanelButtonIPad SignupBackButton
             JoinButtonSPage InfoJoinButton InfoLeaveButton InfoLogoutButton InfoLogoutCancelButton)
  parlivo_asset_pair(mobile/buttons/${name}-up)
  parlivo_asset_pair(mobile/buttons/${name}-down)
endforeach()
foreach(name ChatButton ContactsButton InfoButton)
  list(APPEND parlivo_asset_names assets/mobile/callout/${name}-up.png assets/mobile/callout/${name}-down.png)
endforeach()
foreach(name splash-phone-portrait splash-phone-landscape splash-ipad-portrait splash-ipad-landscape)
  parlivo_asset_pair(splash/${name})
endforeach()
list(APPEND parlivo_asset_names assets/splash/splash-phone-portrait-240.png)

set(parlivo_asset_dir ${CMAKE_CURRENT_BINARY_DIR}/generated_assets)
set(parlivo_asset_files)
foreach(name ${parlivo_asset_names})
  list(APPEND parlivo_asset_files ${parlivo_asset_dir}/${name})
endforeach()
add_custom_command(
  OUTPUT ${parlivo_asset_files}
  # a sanitizer build of the drawing tool must not fail the build over the toolkit's exit-time leaks
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:parlivo_make_assets> ${parlivo_asset_dir} ${parlivo_asset_names}
  DEPENDS parlivo_make_assets
  COMMENT "Drawing the application's pictures"
  VERBATIM)
set_source_files_properties(${parlivo_asset_files} PROPERTIES GENERATED TRUE)

# ---- the module ----
add_library(parlivo_ui STATIC)
target_link_libraries(parlivo_ui PUBLIC parlivo_client Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2)
target_include_directories(parlivo_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# the generated type registrations name the headers by file name
target_include_directories(parlivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/views ${CMAKE_CURRENT_LIST_DIR}/views/login
  ${CMAKE_CURRENT_LIST_DIR}/views/signup ${CMAKE_CURRENT_LIST_DIR}/component
  ${CMAKE_CURRENT_LIST_DIR}/component/alert ${CMAKE_CURRENT_LIST_DIR}/component/navigator
  ${CMAKE_CURRENT_LIST_DIR}/component/text ${CMAKE_CURRENT_LIST_DIR}/component/background
  ${CMAKE_CURRENT_LIST_DIR}/component/splash ${CMAKE_CURRENT_LIST_DIR}/skins)
parlivo_warnings(parlivo_ui)

qt_add_qml_module(parlivo_ui
  URI Parlivo
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Parlivo
  SOURCES
    ParlivoMobile.h ParlivoMobile.cpp
    ApplicationLife.h ApplicationLife.cpp
    views/BaseView.h views/BaseView.cpp
    views/login/CLoginView.h views/login/CLoginView.cpp
    views/signup/CSignupView.h views/signup/CSignupView.cpp
    views/signup/CSignupWrapperAlert.h views/signup/CSignupWrapperAlert.cpp
    component/Device.h component/Device.cpp
    component/alert/CPopup.h component/alert/CPopup.cpp
    component/alert/CDisconnectedPopup.h component/alert/CDisconnectedPopup.cpp
    component/alert/CNativeAlert.h component/alert/CNativeAlert.cpp
    component/alert/CWarningPopup.h component/alert/CWarningPopup.cpp
    component/navigator/QmlFactory.h component/navigator/QmlFactory.cpp
    component/navigator/ScreenCatalogue.h component/navigator/ScreenCatalogue.cpp
    component/navigator/SoftKeyboard.h component/navigator/SoftKeyboard.cpp
    component/navigator/ViewNavigator.h component/navigator/ViewNavigator.cpp
    component/navigator/TabbedViewNavigator.h component/navigator/TabbedViewNavigator.cpp
    component/text/CCustomTextInput.h component/text/CCustomTextInput.cpp
    component/background/Background.h component/background/Background.cpp
    component/splash/SplashScreen.h component/splash/SplashScreen.cpp
    skins/MultiDensityBitmapSource.h skins/MultiDensityBitmapSource.cpp
    skins/TextStyles.h skins/TextStyles.cpp
    skins/SkinPictures.h skins/SkinPictures.cpp
  QML_FILES
    ApplicationShell.qml
    views/login/LoginView.qml
    views/signup/SignupView.qml
    views/signup/SignupWrapperAlert.qml
    component/alert/DisconnectedPopup.qml
    component/alert/NativeAlert.qml
    component/alert/IpadConfirmationPopup.qml
    component/alert/CancelPopup.qml
    component/alert/CancelPopupAssetSkin.qml
    component/alert/WarningPopup.qml
    component/alert/WarningPanelContainer.qml
    component/alert/WarningBitmapFillBackgroundSkin.qml
    component/button/BaseButton.qml
    component/button/ButtonWithSpinner.qml
    component/button/LinkButton.qml
    component/button/CustomCalloutButton.qml
    component/navigator/ActionBar.qml
    component/splash/SplashScreenLayout.qml
    component/text/CustomTextInput.qml
    skins/BaseButtonSkin.qml
    skins/ButtonSpinnerSkin.qml
    skins/LinkButtonskin.qml
    skins/CalloutButtonSkin.qml
    skins/BadgeDisplay.qml
    skins/BadgeTabButton.qml
    skins/BadgeTabBarSkin.qml
    skins/BadgeFirstTabSkin.qml
    skins/BadgeLastTabSkin.qml
    skins/AudioButtonSkin.qml
    skins/ButtonUp320.qml
    skins/CustomActionBarSkin.qml
    skins/SignupActionBar.qml
    skins/CustomToggleSwitchSkin.qml
    skins/InfoTopBitmapFillBackgroundSkin.qml
    skins/InfoAudioSelectorBitmapFillBackgroundSkin.qml
)
qt_add_resources(parlivo_ui "parlivo_assets"
  PREFIX "/"
  BASE ${parlivo_asset_dir}
  FILES ${parlivo_asset_files})

# The application.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/app ${CMAKE_CURRENT_BINARY_DIR}/app)
