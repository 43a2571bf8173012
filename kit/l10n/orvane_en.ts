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
</context>
</TS>
