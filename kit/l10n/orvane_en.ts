<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="es_ES">
<context>
    <name>Orvane</name>
    <message>
        <source>Esperando un fotograma clave</source>
        <translation>Waiting for a keyframe</translation>
    </message>
    <message>
        <source>Falta el permiso de Grabación de pantalla</source>
        <translation>Screen Recording permission is missing</translation>
    </message>
    <message>
        <source>No se encontró la pantalla</source>
        <translation>Display not found</translation>
    </message>
    <message>
        <source>No se pudo capturar la pantalla del otro equipo</source>
        <translation>The other computer&apos;s screen could not be captured</translation>
    </message>
    <message>
        <source>Pantalla %d</source>
        <translation>Display %d</translation>
    </message>
    <message>
        <source>Ajustes</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Abrir Orvane al iniciar sesión en el Mac</source>
        <translation>Open Orvane when you log in</translation>
    </message>
    <message>
        <source>No se pudo cambiar: %@</source>
        <translation>Could not change it: %@</translation>
    </message>
    <message>
        <source>Permitir control de ratón y teclado</source>
        <translation>Allow mouse and keyboard control</translation>
    </message>
    <message>
        <source>Permitir recibir archivos</source>
        <translation>Allow receiving files</translation>
    </message>
    <message>
        <source>Lo que te envíen desde una sesión se guarda en Descargas › Orvane.</source>
        <translation>Files sent to you in a session are saved in Downloads › Orvane.</translation>
    </message>
    <message>
        <source>Permitir que oigan el sonido de este equipo</source>
        <translation>Allow others to hear this computer&apos;s sound</translation>
    </message>
    <message>
        <source>Quien se conecte podrá activar el sonido de este equipo desde su sesión. Siempre empieza silenciado.</source>
        <translation>Whoever connects can turn on this computer&apos;s sound from their session. It always starts muted.</translation>
    </message>
    <message>
        <source>Permitir que descarguen archivos de este Mac</source>
        <translation>Allow downloading files from this computer</translation>
    </message>
    <message>
        <source>Quien pueda controlar este Mac también podrá ver los archivos de tu carpeta de inicio y descargarlos.</source>
        <translation>Whoever can control this computer can also see the files in your home folder and download them.</translation>
    </message>
    <message>
        <source>Calidad al compartir este Mac</source>
        <translation>Quality when sharing this computer</translation>
    </message>
    <message>
        <source>Calidad</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Ahorro de datos (4 Mbps)</source>
        <translation>Data saver (4 Mbps)</translation>
    </message>
    <message>
        <source>Equilibrada (12 Mbps)</source>
        <translation>Balanced (12 Mbps)</translation>
    </message>
    <message>
        <source>Máxima (25 Mbps)</source>
        <translation>Maximum (25 Mbps)</translation>
    </message>
    <message>
        <source>Con la pantalla quieta se envían muchos menos datos.</source>
        <translation>Much less data is sent while the screen is still.</translation>
    </message>
    <message>
        <source>Actualizaciones</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Buscar actualizaciones automáticamente</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>Instalarlas sin preguntar</source>
        <translation>Open new versions without asking</translation>
    </message>
    <message>
        <source>Última comprobación: %@</source>
        <translation>Last checked: %@</translation>
    </message>
    <message>
        <source>Buscar ahora</source>
        <translation>Check Now</translation>
    </message>
    <message>
        <source>Buscar actualizaciones…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>Las actualizaciones automáticas solo funcionan en la app instalada.</source>
        <translation>Automatic updates only work in the installed app.</translation>
    </message>
    <message>
        <source>Avanzado</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>Servidor</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Cambiar el servidor requiere reiniciar la app.</source>
        <translation>Changing the server requires restarting the app.</translation>
    </message>
    <message>
        <source>Versión</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>%@ · núcleo %@</source>
        <translation>%@ · core %@</translation>
    </message>
    <message>
        <source>Orvane %@ ya está disponible.</source>
        <translation>Orvane %@ is available.</translation>
    </message>
    <message>
        <source>Ver la descarga</source>
        <translation>Go to Download</translation>
    </message>
    <message>
        <source>Más tarde</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Ya tienes la versión más reciente.</source>
        <translation>You have the latest version.</translation>
    </message>
    <message>
        <source>Orvane %@ es la última versión publicada.</source>
        <translation>Orvane %@ is the newest version released.</translation>
    </message>
    <message>
        <source>No se ha podido buscar actualizaciones.</source>
        <translation>Could not check for updates.</translation>
    </message>
    <message>
        <source>No se ha podido consultar si hay versiones nuevas: %@</source>
        <translation>Could not look for new versions: %@</translation>
    </message>
    <message>
        <source>La dirección de las actualizaciones no es segura.</source>
        <translation>The update address is not secure.</translation>
    </message>
    <message>
        <source>El anuncio de actualizaciones no lleva una firma válida.</source>
        <translation>The update announcement does not carry a valid signature.</translation>
    </message>
    <message>
        <source>El anuncio de actualizaciones es demasiado grande.</source>
        <translation>The update announcement is too large.</translation>
    </message>
    <message>
        <source>El anuncio de la versión nueva no se puede leer.</source>
        <translation>The announcement of the new version cannot be read.</translation>
    </message>
    <message>
        <source>Alguien</source>
        <translation>Someone</translation>
    </message>
    <message>
        <source>Ese equipo aún no ha dado a Orvane el permiso de Grabación de pantalla</source>
        <translation>That computer has not given Orvane the Screen Recording permission yet</translation>
    </message>
    <message>
        <source>Ese equipo está atendiendo otra solicitud de conexión</source>
        <translation>That computer is answering another connection request</translation>
    </message>
    <message>
        <source>Este sistema no guarda permisos de privacidad: no hay nada que reparar</source>
        <translation>This system keeps no privacy permissions: there is nothing to repair</translation>
    </message>
    <message>
        <source>La otra persona ha rechazado la conexión</source>
        <translation>The other person declined the connection</translation>
    </message>
    <message>
        <source>Reconectando…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>Sin conexión con el servidor</source>
        <translation>No connection to the server</translation>
    </message>
    <message>
        <source>Preparando…</source>
        <translation>Preparing…</translation>
    </message>
    <message>
        <source>Pidiendo acceso…</source>
        <translation>Requesting access…</translation>
    </message>
    <message>
        <source>Conectando…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Esperando a que acepten la conexión…</source>
        <translation>Waiting for the connection to be accepted…</translation>
    </message>
    <message>
        <source>Sesión cerrada</source>
        <translation>Session closed</translation>
    </message>
    <message>
        <source>Este Mac aún no tiene ID; espera unos segundos</source>
        <translation>This computer has no ID yet; wait a few seconds</translation>
    </message>
    <message>
        <source>Actualiza Orvane para conectarte</source>
        <translation>Update Orvane to connect</translation>
    </message>
    <message>
        <source>No se ha podido volver a conectar con el otro equipo. Comprueba que esté encendido y conectado a internet.</source>
        <translation>Could not reconnect to the other computer. Check that it is on and connected to the internet.</translation>
    </message>
    <message>
        <source>Enviado a Descargas › Orvane del otro equipo</source>
        <translation>Sent to Downloads › Orvane on the other computer</translation>
    </message>
    <message>
        <source>%d archivos enviados a Descargas › Orvane del otro equipo</source>
        <translation>%d files sent to Downloads › Orvane on the other computer</translation>
    </message>
    <message>
        <source>%d de %d archivos enviados. %@</source>
        <translation>%d of %d files sent. %@</translation>
    </message>
    <message>
        <source>«%@» descargado en Descargas › Orvane</source>
        <translation>“%@” downloaded to Downloads › Orvane</translation>
    </message>
    <message>
        <source>%d archivos descargados en Descargas › Orvane</source>
        <translation>%d files downloaded to Downloads › Orvane</translation>
    </message>
    <message>
        <source>%d de %d archivos descargados. %@</source>
        <translation>%d of %d files downloaded. %@</translation>
    </message>
    <message>
        <source>No se ha podido activar el sonido</source>
        <translation>Could not turn on the sound</translation>
    </message>
    <message>
        <source>Se ha perdido la conexión. Reconectando… (intento %d)</source>
        <translation>Lost the connection. Reconnecting… (attempt %d)</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Reintentar</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <source>Volver a conectar</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>Conexión directa entre los dos equipos</source>
        <translation>Direct connection between the two computers</translation>
    </message>
    <message>
        <source>Conexión a través del servidor de Orvane</source>
        <translation>Connection through the Orvane server</translation>
    </message>
    <message>
        <source>Imagen</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Ancho de banda</source>
        <translation>Bandwidth</translation>
    </message>
    <message>
        <source>Ida y vuelta</source>
        <translation>Round trip</translation>
    </message>
    <message>
        <source>Decodificar</source>
        <translation>Decode</translation>
    </message>
    <message>
        <source>%lld×%lld · %lld fps</source>
        <translation>%lld×%lld · %lld fps</translation>
    </message>
    <message>
        <source>Cifrado de extremo a extremo</source>
        <translation>End-to-end encryption</translation>
    </message>
    <message>
        <source>Cifrado de extremo a extremo. Código de seguridad: %@</source>
        <translation>End-to-end encryption. Security code: %@</translation>
    </message>
    <message>
        <source>El otro equipo muestra este mismo código. Si coincide, nadie más, ni siquiera los servidores de Orvane, puede ver ni alterar la sesión.</source>
        <translation>The other computer shows this same code. If it matches, nobody else, not even the Orvane servers, can see or alter the session.</translation>
    </message>
    <message>
        <source>Soltar para enviar al otro equipo</source>
        <translation>Drop to send to the other computer</translation>
    </message>
    <message>
        <source>Equipo %@</source>
        <translation>Computer %@</translation>
    </message>
    <message>
        <source>000 000 000</source>
        <translation>000 000 000</translation>
    </message>
    <message>
        <source>Conectar</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Conectar a otro equipo</source>
        <translation>Connect to another computer</translation>
    </message>
    <message>
        <source>Ese es el número de este Mac.</source>
        <translation>That is this Mac&apos;s number.</translation>
    </message>
    <message>
        <source>Escribe el número de 9 dígitos que aparece en el otro equipo.</source>
        <translation>Type the 9-digit number shown on the other computer.</translation>
    </message>
    <message>
        <source>A tus equipos entras directamente. En los demás, la otra persona tendrá que aceptar.</source>
        <translation>You go straight into your own computers. On others, the other person will have to accept.</translation>
    </message>
    <message>
        <source>La otra persona tendrá que aceptar la conexión en su equipo.</source>
        <translation>The other person will have to accept the connection on their computer.</translation>
    </message>
    <message>
        <source>Recientes</source>
        <translation>Recent</translation>
    </message>
    <message>
        <source>Quitar de recientes</source>
        <translation>Remove from Recent</translation>
    </message>
    <message>
        <source>Este Mac</source>
        <translation>This Mac</translation>
    </message>
    <message>
        <source>Tu número</source>
        <translation>Your number</translation>
    </message>
    <message>
        <source>Copiar el número</source>
        <translation>Copy Number</translation>
    </message>
    <message>
        <source>Quien tenga este número puede pedir conexión. Tú decides si aceptas.</source>
        <translation>Anyone with this number can ask to connect. You decide whether to accept.</translation>
    </message>
    <message>
        <source>Da este número a quien quieras que se conecte. Tendrás que aceptar cada conexión.</source>
        <translation>Give this number to whoever you want to connect. You will have to accept each connection.</translation>
    </message>
    <message>
        <source>Disponible</source>
        <translation>Available</translation>
    </message>
    <message>
        <source>Sin conexión</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>En sesión</source>
        <translation>In a session</translation>
    </message>
    <message>
        <source>Orvane</source>
        <translation>Orvane</translation>
    </message>
    <message>
        <source>Iniciar sesión</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>Abrir el panel web</source>
        <translation>Open the Web Dashboard</translation>
    </message>
    <message>
        <source>Cerrar sesión</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>quiere conectarse a este Mac</source>
        <translation>wants to connect to this computer</translation>
    </message>
    <message>
        <source>Verá tu pantalla</source>
        <translation>Will see your screen</translation>
    </message>
    <message>
        <source>Podrá usar tu ratón y teclado</source>
        <translation>Will be able to use your mouse and keyboard</translation>
    </message>
    <message>
        <source>Antes, activa la Grabación de pantalla para Orvane.</source>
        <translation>First, turn on Screen Recording for Orvane.</translation>
    </message>
    <message>
        <source>Activar…</source>
        <translation>Turn On…</translation>
    </message>
    <message>
        <source>Solo acepta si conoces a esta persona.</source>
        <translation>Only accept if you know this person.</translation>
    </message>
    <message>
        <source>Rechazar</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Aceptar</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>%@ está viendo este Mac</source>
        <translation>%@ is viewing this computer</translation>
    </message>
    <message>
        <source>Conexión directa</source>
        <translation>Direct connection</translation>
    </message>
    <message>
        <source>A través del servidor</source>
        <translation>Through the server</translation>
    </message>
    <message>
        <source>Cifrado de extremo a extremo. Quien se conecta ve el mismo código de seguridad.</source>
        <translation>End-to-end encrypted. The person connecting sees the same security code.</translation>
    </message>
    <message>
        <source>Se está enviando el sonido de este equipo</source>
        <translation>This computer&apos;s sound is being sent</translation>
    </message>
    <message>
        <source>Quitar el control del ratón y teclado</source>
        <translation>Take away mouse and keyboard control</translation>
    </message>
    <message>
        <source>Permitir control del ratón y teclado</source>
        <translation>Allow mouse and keyboard control</translation>
    </message>
    <message>
        <source>Desconectar</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>%@ te ha enviado «%@»</source>
        <translation>%@ sent you «%@»</translation>
    </message>
    <message>
        <source>%@ te ha enviado %d archivos</source>
        <translation>%@ sent you %d files</translation>
    </message>
    <message>
        <source>En Descargas › Orvane</source>
        <translation>In Downloads › Orvane</translation>
    </message>
    <message>
        <source>Mostrar en Finder</source>
        <translation>Show in Files</translation>
    </message>
    <message>
        <source>%@ ha descargado «%@» de este Mac</source>
        <translation>%@ downloaded «%@» from this computer</translation>
    </message>
    <message>
        <source>%@ ha descargado %d archivos de este Mac</source>
        <translation>%@ downloaded %d files from this computer</translation>
    </message>
    <message>
        <source>Tu número: %@</source>
        <translation>Your number: %@</translation>
    </message>
    <message>
        <source>Disponible para conexiones</source>
        <translation>Available for connections</translation>
    </message>
    <message>
        <source>Sin conexión: %@</source>
        <translation>Offline: %@</translation>
    </message>
    <message>
        <source>Desconectar a quien está viendo este Mac</source>
        <translation>Disconnect the Viewer</translation>
    </message>
    <message>
        <source>Abrir Orvane</source>
        <translation>Open Orvane</translation>
    </message>
    <message>
        <source>Ajustes…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Salir de Orvane</source>
        <translation>Quit Orvane</translation>
    </message>
    <message>
        <source>Conectado</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Vista</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Cómo se ve la pantalla del otro equipo</source>
        <translation>How the other computer&apos;s screen is shown</translation>
    </message>
    <message>
        <source>Ajustar a la ventana</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>Tamaño real (píxel a píxel)</source>
        <translation>Actual size (pixel for pixel)</translation>
    </message>
    <message>
        <source>Ajustar la ventana a la pantalla remota</source>
        <translation>Fit the window to the remote screen</translation>
    </message>
    <message>
        <source>Resolución del otro equipo</source>
        <translation>Other computer&apos;s resolution</translation>
    </message>
    <message>
        <source>Ajustar a mi ventana</source>
        <translation>Match my window</translation>
    </message>
    <message>
        <source>La suya original</source>
        <translation>Its own resolution</translation>
    </message>
    <message>
        <source>Ctrl+Alt+Supr</source>
        <translation>Ctrl+Alt+Del</translation>
    </message>
    <message>
        <source>Enviar Ctrl+Alt+Supr al otro equipo (para iniciar sesión o desbloquear un Windows)</source>
        <translation>Send Ctrl+Alt+Del to the other computer (to sign in to or unlock a Windows PC)</translation>
    </message>
    <message>
        <source>Controlar</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>Enviar tu ratón y teclado al otro equipo</source>
        <translation>Send your mouse and keyboard to the other computer</translation>
    </message>
    <message>
        <source>El otro equipo solo permite ver</source>
        <translation>The other computer only allows viewing</translation>
    </message>
    <message>
        <source>Archivos del otro equipo</source>
        <translation>Other computer&apos;s files</translation>
    </message>
    <message>
        <source>Ver los archivos del otro equipo y descargarlos</source>
        <translation>Browse the other computer&apos;s files and download them</translation>
    </message>
    <message>
        <source>El otro equipo no permite descargar sus archivos</source>
        <translation>The other computer doesn&apos;t allow downloading its files</translation>
    </message>
    <message>
        <source>Sonido</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Silenciar el sonido del otro equipo</source>
        <translation>Mute the other computer&apos;s sound</translation>
    </message>
    <message>
        <source>Oír el sonido del otro equipo</source>
        <translation>Hear the other computer&apos;s sound</translation>
    </message>
    <message>
        <source>Portapapeles</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>Compartir el texto copiado entre los dos equipos</source>
        <translation>Share copied text between the two computers</translation>
    </message>
    <message>
        <source>Mostrar fotogramas, ancho de banda y latencia</source>
        <translation>Show frames, bandwidth and latency</translation>
    </message>
    <message>
        <source>Cerrar la sesión</source>
        <translation>End the session</translation>
    </message>
    <message>
        <source>Enviando «%@»</source>
        <translation>Sending “%@”</translation>
    </message>
    <message>
        <source>Enviando «%@» (%d de %d)</source>
        <translation>Sending “%@” (%d of %d)</translation>
    </message>
    <message>
        <source>Descargando «%@»</source>
        <translation>Downloading “%@”</translation>
    </message>
    <message>
        <source>Descargando «%@» (%d de %d)</source>
        <translation>Downloading “%@” (%d of %d)</translation>
    </message>
    <message>
        <source>%@ de %@</source>
        <translation>%@ of %@</translation>
    </message>
    <message>
        <source>Arriba</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Ir a la carpeta que contiene esta</source>
        <translation>Go to the folder that contains this one</translation>
    </message>
    <message>
        <source>Actualizar</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Carpeta compartida</source>
        <translation>Shared folder</translation>
    </message>
    <message>
        <source>Nombre</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Tamaño</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Modificado</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>Descargar</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Esta carpeta está vacía</source>
        <translation>This folder is empty</translation>
    </message>
    <message>
        <source>Se guardan en Descargas › Orvane</source>
        <translation>Files are saved to Downloads › Orvane</translation>
    </message>
    <message>
        <source>El servidor no ha respondido a tiempo.</source>
        <translation>The server did not answer in time.</translation>
    </message>
    <message>
        <source>No se ha encontrado el servidor.</source>
        <translation>The server could not be found.</translation>
    </message>
    <message>
        <source>No se ha podido establecer una conexión segura con el servidor.</source>
        <translation>A secure connection to the server could not be made.</translation>
    </message>
    <message>
        <source>No se ha podido conectar con el servidor.</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>No se ha podido crear la carpeta de descargas</source>
        <translation>Could not create the downloads folder</translation>
    </message>
    <message>
        <source>No hay ningún equipo con ese ID</source>
        <translation>No computer has that ID</translation>
    </message>
</context>
</TS>
