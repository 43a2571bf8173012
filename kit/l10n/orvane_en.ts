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
        <source>Conectando con el servidor…</source>
        <translation>Connecting to the server…</translation>
    </message>
    <message>
        <source>Esperando al otro equipo…</source>
        <translation>Waiting for the other computer…</translation>
    </message>
    <message>
        <source>Abriendo conexión directa…</source>
        <translation>Opening a direct connection…</translation>
    </message>
    <message>
        <source>Conectando a través del servidor…</source>
        <translation>Connecting through the server…</translation>
    </message>
    <message>
        <source>El equipo no está conectado ahora mismo</source>
        <translation>The computer is not online right now</translation>
    </message>
    <message>
        <source>el otro equipo cerró la conexión</source>
        <translation>the other computer closed the connection</translation>
    </message>
    <message>
        <source>respuesta inesperada del otro equipo</source>
        <translation>unexpected answer from the other computer</translation>
    </message>
    <message>
        <source>respuesta inesperada del servidor</source>
        <translation>unexpected answer from the server</translation>
    </message>
    <message>
        <source>el otro equipo no ha respondido</source>
        <translation>the other computer did not answer</translation>
    </message>
    <message>
        <source>conexión perdida: el otro equipo no responde</source>
        <translation>connection lost: the other computer does not answer</translation>
    </message>
    <message>
        <source>No se pudo verificar la identidad del otro equipo</source>
        <translation>The other computer&apos;s identity could not be verified</translation>
    </message>
    <message>
        <source>conexión perdida</source>
        <translation>connection lost</translation>
    </message>
    <message>
        <source>el equipo remoto cerró la sesión</source>
        <translation>the remote computer ended the session</translation>
    </message>
    <message>
        <source>la otra persona cerró la sesión</source>
        <translation>the other person ended the session</translation>
    </message>
    <message>
        <source>has cerrado la sesión</source>
        <translation>you ended the session</translation>
    </message>
    <message>
        <source>otra persona se ha conectado</source>
        <translation>someone else has connected</translation>
    </message>
    <message>
        <source>el otro equipo ha dejado de recibir datos</source>
        <translation>the other computer stopped receiving data</translation>
    </message>
    <message>
        <source>no se pudo conectar con el servidor de Orvane</source>
        <translation>could not connect to the Orvane server</translation>
    </message>
    <message>
        <source>el servidor cerró la conexión</source>
        <translation>the server closed the connection</translation>
    </message>
    <message>
        <source>el servidor no respondió</source>
        <translation>the server did not answer</translation>
    </message>
    <message>
        <source>No hay ninguna sesión abierta</source>
        <translation>No session is open</translation>
    </message>
    <message>
        <source>El otro equipo no permite oír su sonido</source>
        <translation>The other computer does not allow hearing its sound</translation>
    </message>
    <message>
        <source>Puedes descargar hasta 100 archivos a la vez</source>
        <translation>You can download up to 100 files at a time</translation>
    </message>
    <message>
        <source>Puedes enviar hasta 100 archivos a la vez</source>
        <translation>You can send up to 100 files at a time</translation>
    </message>
    <message>
        <source>No se ha podido leer uno de los archivos</source>
        <translation>One of the files could not be read</translation>
    </message>
    <message>
        <source>Algún archivo supera los 2 GB, el máximo por archivo</source>
        <translation>A file is larger than 2 GB, the most for one file</translation>
    </message>
    <message>
        <source>El archivo supera los 2 GB, el máximo por archivo</source>
        <translation>The file is larger than 2 GB, the most for one file</translation>
    </message>
    <message>
        <source>Las carpetas todavía no se pueden enviar: comprímelas o envía los archivos que contienen</source>
        <translation>Folders cannot be sent yet: compress them or send the files they hold</translation>
    </message>
    <message>
        <source>Las carpetas todavía no se pueden descargar: entra en ella y elige los archivos</source>
        <translation>Folders cannot be downloaded yet: open one and choose the files</translation>
    </message>
    <message>
        <source>Envío cancelado</source>
        <translation>Sending cancelled</translation>
    </message>
    <message>
        <source>El otro equipo necesita actualizar Orvane para enviar archivos</source>
        <translation>The other computer needs to update Orvane to send files</translation>
    </message>
    <message>
        <source>El otro equipo necesita actualizar Orvane para recibir archivos</source>
        <translation>The other computer needs to update Orvane to receive files</translation>
    </message>
    <message>
        <source>El otro equipo no acepta archivos (está desactivado en sus ajustes)</source>
        <translation>The other computer does not accept files (it is turned off in its settings)</translation>
    </message>
    <message>
        <source>El otro equipo no comparte sus archivos (está desactivado en sus ajustes)</source>
        <translation>The other computer does not share its files (it is turned off in its settings)</translation>
    </message>
    <message>
        <source>El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes enviarle archivos</source>
        <translation>The other computer does not let you control it right now, so you cannot send it files either</translation>
    </message>
    <message>
        <source>El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes descargar sus archivos</source>
        <translation>The other computer does not let you control it right now, so you cannot download its files either</translation>
    </message>
    <message>
        <source>El archivo es demasiado grande</source>
        <translation>The file is too large</translation>
    </message>
    <message>
        <source>Sin conexión directa, el máximo es 100 MB por archivo</source>
        <translation>Without a direct connection, the most is 100 MB per file</translation>
    </message>
    <message>
        <source>No queda espacio en el disco del otro equipo</source>
        <translation>The other computer&apos;s disk is full</translation>
    </message>
    <message>
        <source>%@ ha intentado enviarte un archivo, pero no cabe en el disco de este equipo</source>
        <translation>%@ tried to send you a file, but it does not fit on this computer&apos;s disk</translation>
    </message>
    <message>
        <source>Hacen falta %@ libres (Orvane siempre deja algo de espacio libre)</source>
        <translation>%@ must be free (Orvane always leaves some space free)</translation>
    </message>
    <message>
        <source>Audio del sistema</source>
        <translation>System audio</translation>
    </message>
    <message>
        <source>No queda espacio en el disco de este equipo</source>
        <translation>This computer&apos;s disk is full</translation>
    </message>
    <message>
        <source>No hay espacio suficiente en el disco de este equipo: hacen falta %@ libres para guardarlo (Orvane siempre deja algo de espacio libre)</source>
        <translation>There is not enough space on this computer&apos;s disk: %@ must be free to save it (Orvane always leaves some space free)</translation>
    </message>
    <message>
        <source>No hay espacio suficiente en el disco del otro equipo: hacen falta %@ libres para guardarlo (Orvane siempre deja algo de espacio libre)</source>
        <translation>There is not enough space on the other computer&apos;s disk: %@ must be free to save it (Orvane always leaves some space free)</translation>
    </message>
    <message>
        <source>El otro equipo no ha podido guardar el archivo</source>
        <translation>The other computer could not save the file</translation>
    </message>
    <message>
        <source>El otro equipo no ha podido leer el archivo</source>
        <translation>The other computer could not read the file</translation>
    </message>
    <message>
        <source>El archivo ha llegado incompleto</source>
        <translation>The file arrived incomplete</translation>
    </message>
    <message>
        <source>No se ha podido guardar el archivo en este equipo</source>
        <translation>The file could not be saved on this computer</translation>
    </message>
    <message>
        <source>El archivo ha cambiado en el otro equipo desde que abriste la carpeta. Vuelve a abrirla para descargarlo</source>
        <translation>The file has changed on the other computer since you opened the folder. Open the folder again to download it</translation>
    </message>
    <message>
        <source>No se ha podido abrir la carpeta</source>
        <translation>The folder could not be opened</translation>
    </message>
    <message>
        <source>La ruta no es válida</source>
        <translation>The path is not valid</translation>
    </message>
    <message>
        <source>Ya no existe o no se puede abrir</source>
        <translation>It no longer exists or cannot be opened</translation>
    </message>
    <message>
        <source>Está fuera de la carpeta compartida</source>
        <translation>It is outside the shared folder</translation>
    </message>
    <message>
        <source>La carpeta compartida no está disponible en el otro equipo</source>
        <translation>The shared folder is not available on the other computer</translation>
    </message>
    <message>
        <source>No es una carpeta</source>
        <translation>It is not a folder</translation>
    </message>
    <message>
        <source>El código no es correcto</source>
        <translation>The code is not correct</translation>
    </message>
    <message>
        <source>El código ha caducado; pide otro</source>
        <translation>The code has expired; ask for another one</translation>
    </message>
    <message>
        <source>Demasiados intentos; pide un código nuevo</source>
        <translation>Too many attempts; ask for a new code</translation>
    </message>
    <message>
        <source>Demasiadas peticiones; espera un momento</source>
        <translation>Too many requests; wait a moment</translation>
    </message>
    <message>
        <source>Tu sesión ha caducado; vuelve a entrar</source>
        <translation>Your session has expired; sign in again</translation>
    </message>
    <message>
        <source>No hay conexión con Orvane. Revisa tu conexión a internet.</source>
        <translation>Orvane cannot be reached. Check your internet connection.</translation>
    </message>
    <message>
        <source>El servidor no devolvió un token</source>
        <translation>The server returned no token</translation>
    </message>
    <message>
        <source>El servidor no publica sus claves</source>
        <translation>The server does not publish its keys</translation>
    </message>
    <message>
        <source>La dirección del servidor debe empezar por https://</source>
        <translation>The server address must start with https://</translation>
    </message>
    <message>
        <source>No se han podido leer los datos porque no tienen el formato correcto.</source>
        <translation>The data could not be read because it is not in the correct format.</translation>
    </message>
    <message>
        <source>No se pudo conectar con el servidor X</source>
        <translation>Could not connect to the X server</translation>
    </message>
    <message>
        <source>Se perdió la conexión con el servidor X</source>
        <translation>The connection to the X server was lost</translation>
    </message>
    <message>
        <source>La configuración de la pantalla cambió</source>
        <translation>The display configuration changed</translation>
    </message>
    <message>
        <source>El servidor X no permite capturar la pantalla</source>
        <translation>The X server does not allow capturing the screen</translation>
    </message>
    <message>
        <source>No se pudo reservar memoria compartida para la captura</source>
        <translation>Shared memory for the capture could not be reserved</translation>
    </message>
    <message>
        <source>No se pudo conectar con el servidor de sonido</source>
        <translation>Could not connect to the sound server</translation>
    </message>
    <message>
        <source>No se pudo capturar el audio del sistema</source>
        <translation>The system audio could not be captured</translation>
    </message>
    <message>
        <source>Se interrumpió la captura del audio del sistema</source>
        <translation>The system audio capture was interrupted</translation>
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
        <source>Abrir Orvane al iniciar sesión en el equipo</source>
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
        <source>Lo que te envíen desde una sesión se guarda en %@.</source>
        <translation>Files sent to you in a session are saved in %@.</translation>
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
        <source>Permitir que descarguen archivos de este equipo</source>
        <translation>Allow downloading files from this computer</translation>
    </message>
    <message>
        <source>Quien pueda controlar este equipo también podrá ver los archivos de tu carpeta de inicio y descargarlos.</source>
        <translation>Whoever can control this computer can also see the files in your home folder and download them.</translation>
    </message>
    <message>
        <source>Calidad al compartir este equipo</source>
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
        <source>Escribe una dirección completa que empiece por https:// (o por http:// si el servidor está en este equipo).</source>
        <translation>Enter a full address that starts with https:// (or with http:// if the server is on this computer).</translation>
    </message>
    <message>
        <source>El puerto debe ser un número del 1 al 65535.</source>
        <translation>The port must be a number from 1 to 65535.</translation>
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
        <source>%@ (protocolo %@)</source>
        <translation>%@ (protocol %@)</translation>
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
        <source>No se ha podido aceptar: este equipo aún no está conectado al servidor.</source>
        <translation>Could not accept: this computer is not connected to the server yet.</translation>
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
        <source>Este equipo aún no tiene ID; espera unos segundos</source>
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
        <source>No se pudo decodificar la pantalla del otro equipo</source>
        <translation>The other computer&apos;s screen could not be decoded</translation>
    </message>
    <message>
        <source>No se pueden decodificar más pantallas hasta que vuelvas a abrir Orvane</source>
        <translation>No more screens can be decoded until you open Orvane again</translation>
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
        <source>«%@» descargado en %@</source>
        <translation>“%@” downloaded to %@</translation>
    </message>
    <message>
        <source>%d archivos descargados en %@</source>
        <translation>%d files downloaded to %@</translation>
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
        <source>Equipo</source>
        <translation>Computer</translation>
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
        <source>Ese es el número de este equipo.</source>
        <translation>That is this computer&apos;s number.</translation>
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
        <source>Este equipo</source>
        <translation>This computer</translation>
    </message>
    <message>
        <source>Mis equipos</source>
        <translation>My Computers</translation>
    </message>
    <message>
        <source>Aún no hay equipos en tu cuenta.</source>
        <translation>There are no computers in your account yet.</translation>
    </message>
    <message>
        <source>%lld</source>
        <translation>%lld</translation>
    </message>
    <message>
        <source>En línea</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Desconectado</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Visto %@</source>
        <translation>Seen %@</translation>
    </message>
    <message>
        <source>Este es el equipo que estás usando</source>
        <translation>This is the computer you are using</translation>
    </message>
    <message>
        <source>Conectar a %@</source>
        <translation>Connect to %@</translation>
    </message>
    <message>
        <source>Haz clic para cambiar el nombre</source>
        <translation>Click to rename</translation>
    </message>
    <message>
        <source>Nombre del equipo</source>
        <translation>Computer name</translation>
    </message>
    <message>
        <source>Cambiar nombre…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Copiar ID</source>
        <translation>Copy ID</translation>
    </message>
    <message>
        <source>Encender</source>
        <translation>Wake</translation>
    </message>
    <message>
        <source>Encendiendo…</source>
        <translation>Waking…</translation>
    </message>
    <message>
        <source>Orden enviada. El equipo puede tardar un minuto en aparecer conectado.</source>
        <translation>Wake request sent. The computer may take a minute to show as online.</translation>
    </message>
    <message>
        <source>No se ha podido cambiar el nombre</source>
        <translation>The name could not be changed</translation>
    </message>
    <message>
        <source>No se ha podido encender el equipo</source>
        <translation>The computer could not be woken</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ten todos tus equipos a un clic</source>
        <translation>All your computers one click away</translation>
    </message>
    <message>
        <source>Inicia sesión con tu email: este equipo se añade a tu cuenta y verás tus otros equipos aquí, listos para entrar.</source>
        <translation>Sign in with your email: this computer is added to your account and you will see your other computers here, ready to connect.</translation>
    </message>
    <message>
        <source>Inicia sesión</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>Revisa tu correo</source>
        <translation>Check your email</translation>
    </message>
    <message>
        <source>Has iniciado sesión</source>
        <translation>You are signed in</translation>
    </message>
    <message>
        <source>Este equipo está en tu cuenta</source>
        <translation>This computer is in your account</translation>
    </message>
    <message>
        <source>Te enviaremos un código de 6 dígitos. No necesitas contraseña.</source>
        <translation>We will send you a 6-digit code. You do not need a password.</translation>
    </message>
    <message>
        <source>Escribe el código que hemos enviado a %@.</source>
        <translation>Enter the code we sent to %@.</translation>
    </message>
    <message>
        <source>Ya puedes conectarte a él desde cualquier equipo con tu cuenta.</source>
        <translation>You can now connect to it from any computer with your account.</translation>
    </message>
    <message>
        <source>Este equipo no se ha podido añadir a tu cuenta.</source>
        <translation>This computer could not be added to your account.</translation>
    </message>
    <message>
        <source>Listo. Tus equipos aparecerán en la ventana principal.</source>
        <translation>Done. Your computers will appear in the main window.</translation>
    </message>
    <message>
        <source>Enviar código</source>
        <translation>Send Code</translation>
    </message>
    <message>
        <source>Reenviar código</source>
        <translation>Resend Code</translation>
    </message>
    <message>
        <source>Usar otro email</source>
        <translation>Use Another Email</translation>
    </message>
    <message>
        <source>Entrar</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>Este equipo no está en tu cuenta</source>
        <translation>This computer is not in your account</translation>
    </message>
    <message>
        <source>Para que otros puedan ver y usar este equipo</source>
        <translation>So that others can see and use this computer</translation>
    </message>
    <message>
        <source>Grabación de pantalla</source>
        <translation>Screen Recording</translation>
    </message>
    <message>
        <source>Necesaria para compartir lo que ves.</source>
        <translation>Needed to share what you see.</translation>
    </message>
    <message>
        <source>Accesibilidad</source>
        <translation>Accessibility</translation>
    </message>
    <message>
        <source>Necesaria para que usen tu ratón y teclado.</source>
        <translation>Needed for others to use your mouse and keyboard.</translation>
    </message>
    <message>
        <source>Después de activarlos, pulsa «Reabrir». Si en Ajustes ya aparecen activados y aquí no, pulsa «Reparar permisos» y vuelve a darlos.</source>
        <translation>After turning them on, press “Reopen”. If Settings shows them on but this does not, press “Repair Permissions” and grant them again.</translation>
    </message>
    <message>
        <source>Reparar permisos</source>
        <translation>Repair Permissions</translation>
    </message>
    <message>
        <source>Reabrir</source>
        <translation>Reopen</translation>
    </message>
    <message>
        <source>No se ha podido abrir la aplicación de nuevo.</source>
        <translation>The application could not be opened again.</translation>
    </message>
    <message>
        <source>El llavero no está disponible</source>
        <translation>The keyring is not available</translation>
    </message>
    <message>
        <source>La dirección del servidor no es válida</source>
        <translation>The server address is not valid</translation>
    </message>
    <message>
        <source>La otra persona ha cerrado la sesión</source>
        <translation>The other person ended the session</translation>
    </message>
    <message>
        <source>%.1f Mbps</source>
        <translation>%.1f Mbps</translation>
    </message>
    <message>
        <source>%.0f ms</source>
        <translation>%.0f ms</translation>
    </message>
    <message>
        <source>%.1f ms</source>
        <translation>%.1f ms</translation>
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
        <source>quiere conectarse a este equipo</source>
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
        <source>%@ está viendo este equipo</source>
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
        <translation>%@ sent you “%@”</translation>
    </message>
    <message>
        <source>%@ te ha enviado %d archivos</source>
        <translation>%@ sent you %d files</translation>
    </message>
    <message>
        <source>En %@</source>
        <translation>In %@</translation>
    </message>
    <message>
        <source>Mostrar en la carpeta</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>%@ ha descargado «%@» de este equipo</source>
        <translation>%@ downloaded “%@” from this computer</translation>
    </message>
    <message>
        <source>%@ ha descargado %d archivos de este equipo</source>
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
        <source>Desconectar a quien está viendo este equipo</source>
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
        <source>Orvane ya está abierto, pero no responde.</source>
        <translation>Orvane is already open but not responding.</translation>
    </message>
    <message>
        <source>Finaliza el proceso «orvane» en el monitor del sistema y vuelve a abrir Orvane.</source>
        <translation>End the “orvane” process in the system monitor and open Orvane again.</translation>
    </message>
    <message>
        <source>Finaliza el proceso «orvane» con ID %@ en el monitor del sistema y vuelve a abrir Orvane.</source>
        <translation>End the “orvane” process with ID %@ in the system monitor and open Orvane again.</translation>
    </message>
    <message>
        <source>Menú</source>
        <translation>Menu</translation>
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
        <source>Cambiar nombre</source>
        <translation>Rename</translation>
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
        <source>Se guardan en %@</source>
        <translation>Files are saved to %@</translation>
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
    <message>
        <source>nombre@ejemplo.com</source>
        <translation>name@example.com</translation>
    </message>
    <message>
        <source>no se ha podido enviar la orden de encendido</source>
        <translation>the wake command could not be sent</translation>
    </message>
    <message>
        <source>No se ha podido abrir la carpeta. Está en %@</source>
        <translation>The folder could not be opened. It is at %@</translation>
    </message>
    <message>
        <source>salida de sonido</source>
        <translation>sound output</translation>
    </message>
    <message>
        <source>no hay salida de sonido</source>
        <translation>there is no sound output</translation>
    </message>
    <message>
        <source>no hay ningún servidor de sonido en marcha</source>
        <translation>no sound server is running</translation>
    </message>
    <message>
        <source>PulseAudio sin memoria</source>
        <translation>PulseAudio ran out of memory</translation>
    </message>
    <message>
        <source>el dispositivo no respondió a tiempo</source>
        <translation>the device did not answer in time</translation>
    </message>
    <message>
        <source>faltan las claves de la API</source>
        <translation>the API keys are missing</translation>
    </message>
    <message>
        <source>la clave debe tener 32 bytes</source>
        <translation>the key must be 32 bytes long</translation>
    </message>
    <message>
        <source>debe tener 32 bytes</source>
        <translation>must be 32 bytes long</translation>
    </message>
    <message>
        <source>el servidor no respondió al registro</source>
        <translation>the server did not answer the registration</translation>
    </message>
    <message>
        <source>sesión cambiada</source>
        <translation>session changed</translation>
    </message>
    <message>
        <source>sesión desconocida</source>
        <translation>unknown session</translation>
    </message>
    <message>
        <source>sesión no aceptada</source>
        <translation>session not accepted</translation>
    </message>
    <message>
        <source>sesión no autorizada</source>
        <translation>session not authorised</translation>
    </message>
    <message>
        <source>clave no válida</source>
        <translation>invalid key</translation>
    </message>
    <message>
        <source>algoritmo de token inesperado</source>
        <translation>unexpected token algorithm</translation>
    </message>
    <message>
        <source>firma mal formada</source>
        <translation>malformed signature</translation>
    </message>
    <message>
        <source>token de otro emisor</source>
        <translation>token from another issuer</translation>
    </message>
    <message>
        <source>token mal formado</source>
        <translation>malformed token</translation>
    </message>
    <message>
        <source>token para otro servicio</source>
        <translation>token for another service</translation>
    </message>
    <message>
        <source>token ilegible</source>
        <translation>unreadable token</translation>
    </message>
    <message>
        <source>no es un token de sesión</source>
        <translation>not a session token</translation>
    </message>
    <message>
        <source>la sesión es para otro equipo</source>
        <translation>the session is for another computer</translation>
    </message>
    <message>
        <source>la sesión espera otra clave para este equipo</source>
        <translation>the session expects another key for this computer</translation>
    </message>
    <message>
        <source>la sesión ha caducado</source>
        <translation>the session has expired</translation>
    </message>
    <message>
        <source>la sesión no está firmada por Orvane</source>
        <translation>the session is not signed by Orvane</translation>
    </message>
    <message>
        <source>la sesión no se pudo verificar (posible manipulación)</source>
        <translation>the session could not be verified (possible tampering)</translation>
    </message>
    <message>
        <source>Descarga cancelada</source>
        <translation>Download cancelled</translation>
    </message>
    <message>
        <source>Demasiadas sesiones pendientes</source>
        <translation>Too many sessions waiting</translation>
    </message>
    <message>
        <source>La sesión no se pudo verificar</source>
        <translation>The session could not be verified</translation>
    </message>
    <message>
        <source>falta new_session_key()</source>
        <translation>new_session_key() is missing</translation>
    </message>
</context>
</TS>
